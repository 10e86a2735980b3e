/*
 * Does fraction arithmetic on times in 128-bit integers and narrows the result at the end.
 * Addition and subtraction sort out invalid times first, then infinities and indefinite times,
 * then differing epochs, so addNumeric() sees only positive timescales. divideRounding() reports
 * whether anything was lost, which its callers turn into HasBeenRounded; numeric results computed
 * from a time with that flag carry it on.
 */
#include "platform/core/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace platform {

namespace {

// A 64-bit value times a 32-bit timescale is at most about 2^94, so such products and their sums
// cannot overflow.
__extension__ typedef __int128 Wide;

constexpr Wide maxValue = std::numeric_limits<qint64>::max();
constexpr Wide minValue = std::numeric_limits<qint64>::min();

bool fitsValue(Wide value)
{
    return value >= minValue && value <= maxValue;
}

Wide magnitude(Wide value)
{
    return value < 0 ? -value : value;
}

// numerator / denominator (denominator > 0) rounded by method; sets inexact when a remainder was dropped.
Wide divideRounding(Wide numerator, Wide denominator, RoundingMethod method, bool shrinking, bool& inexact)
{
    Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    inexact = remainder != 0;
    if (!inexact)
        return quotient;
    // Taken from the numerator because the quotient can lose the sign: -1 / 3 truncates to 0, yet
    // rounding away from zero gives -1.
    const bool negative = numerator < 0;
    const Wide awayFromZero = negative ? quotient - 1 : quotient + 1;
    if (method == RoundingMethod::QuickTime)
        method = shrinking ? RoundingMethod::RoundTowardZero : RoundingMethod::RoundHalfAwayFromZero;
    switch (method) {
    case RoundingMethod::RoundTowardZero:
        return quotient;
    case RoundingMethod::RoundAwayFromZero:
        return awayFromZero;
    case RoundingMethod::RoundTowardPositiveInfinity:
        return negative ? quotient : quotient + 1;
    case RoundingMethod::RoundTowardNegativeInfinity:
        return negative ? quotient - 1 : quotient;
    case RoundingMethod::RoundHalfAwayFromZero:
    case RoundingMethod::QuickTime:
        break;
    }
    // -7 / 2 truncates to -3 with remainder -1; twice 1 reaches 2, so the half goes to -4. 7 / 3
    // leaves 1, and 2 is below 3, so it stays 2.
    return 2 * magnitude(remainder) >= denominator ? awayFromZero : quotient;
}

MediaTime infinityWithSign(bool negative)
{
    return negative ? MediaTime::negativeInfinity() : MediaTime::positiveInfinity();
}

// value / timescale as a MediaTime, lowering the timescale (and rounding) when the value does not fit.
MediaTime makeFitting(Wide value, Wide timescale, bool rounded, qint64 epoch)
{
    if (!fitsValue(value)) {
        // The largest timescale at which the value still fits: 2^64 at timescale 600 gives 299. At
        // timescale 1 the same value gives 0, so no timescale can hold it and it becomes an
        // infinity. The product value * reduced below is at most timescale * maxValue in size, so
        // it stays within 128 bits.
        const Wide reduced = timescale * maxValue / magnitude(value);
        if (reduced < 1)
            return infinityWithSign(value < 0);
        bool inexact = false;
        value =
            divideRounding(value * reduced, timescale, RoundingMethod::RoundHalfAwayFromZero, true, inexact);
        timescale = reduced;
        rounded = true;
        if (!fitsValue(value))
            return infinityWithSign(value < 0);
    }
    MediaTime time(qint64(value), qint32(timescale), epoch);
    if (rounded)
        time.flags |= MediaTime::HasBeenRounded;
    return time;
}

MediaTime specialTime(quint32 flag)
{
    // The timescale stays 0, which isValid() accepts only together with one of the special flags.
    MediaTime time;
    time.flags = MediaTime::Valid | flag;
    return time;
}

// a + sign * b for two numeric times of one epoch.
MediaTime addNumeric(const MediaTime& a, const MediaTime& b, int sign)
{
    // 1/2 + 1/3 becomes 3/6 + 2/6 = 5/6. When the common multiple exceeds MaxTimescale, the finer
    // of the two timescales is used, so only the other time can be rounded.
    const Wide lcm = std::lcm(qint64(a.timescale), qint64(b.timescale));
    const bool exact = lcm <= MediaTime::MaxTimescale;
    const Wide timescale = exact ? lcm : std::max(a.timescale, b.timescale);
    bool inexactA = false;
    bool inexactB = false;
    const Wide valueA = divideRounding(Wide(a.value) * timescale, a.timescale,
                                       RoundingMethod::RoundHalfAwayFromZero, false, inexactA);
    const Wide valueB = divideRounding(Wide(b.value) * timescale, b.timescale,
                                       RoundingMethod::RoundHalfAwayFromZero, false, inexactB);
    const bool rounded = inexactA || inexactB || a.hasBeenRounded() || b.hasBeenRounded();
    return makeFitting(valueA + sign * valueB, timescale, rounded, a.epoch);
}

// At least one time must be non-numeric: two finite ones would come out as positive infinity.
MediaTime addSpecial(const MediaTime& a, const MediaTime& b, int sign)
{
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefinite();
    const bool aPositive = a.isPositiveInfinity();
    const bool aNegative = a.isNegativeInfinity();
    // Subtracting flips b's infinity, so infinity minus infinity meets as opposites and is
    // indefinite.
    const bool bPositive = sign > 0 ? b.isPositiveInfinity() : b.isNegativeInfinity();
    const bool bNegative = sign > 0 ? b.isNegativeInfinity() : b.isPositiveInfinity();
    if ((aPositive && bNegative) || (aNegative && bPositive))
        return MediaTime::indefinite();
    return infinityWithSign(aNegative || bNegative);
}

// Numeric times alone get 1, the rank at which operator<=> goes on to compare epochs and values.
int rank(const MediaTime& time)
{
    if (!time.isValid())
        return 4;
    if (time.isPositiveInfinity())
        return 3;
    if (time.isIndefinite())
        return 2;
    if (time.isNegativeInfinity())
        return 0;
    return 1;
}

} // namespace

MediaTime MediaTime::positiveInfinity()
{
    return specialTime(PositiveInfinity);
}

MediaTime MediaTime::negativeInfinity()
{
    return specialTime(NegativeInfinity);
}

MediaTime MediaTime::indefinite()
{
    return specialTime(Indefinite);
}

MediaTime MediaTime::fromSeconds(double seconds, qint32 preferredTimescale)
{
    if (preferredTimescale <= 0 || std::isnan(seconds))
        return invalid();
    if (std::isinf(seconds))
        return infinityWithSign(seconds < 0);
    const long double scaled = std::round(static_cast<long double>(seconds) * preferredTimescale);
    if (std::fabs(scaled) <= static_cast<long double>(std::numeric_limits<qint64>::max()) / 2)
        return {qint64(scaled), preferredTimescale};
    // Past about 2^62 the timescale is lowered: 1e16 s at 600 would need the value 6e18, so
    // reduced becomes 461. It does not exceed preferredTimescale, which keeps the qint32 cast in
    // range, and seconds cannot be 0 here.
    const long double reduced =
        std::floor(static_cast<double>(std::numeric_limits<qint64>::max() / 2) / std::fabs(seconds));
    if (reduced < 1)
        return infinityWithSign(seconds < 0);
    MediaTime time(qint64(std::round(seconds * reduced)), qint32(reduced));
    time.flags |= HasBeenRounded;
    return time;
}

double MediaTime::seconds() const
{
    if (!isValid() || isIndefinite())
        return std::numeric_limits<double>::quiet_NaN();
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    return double(value) / double(timescale);
}

MediaTime MediaTime::convertScale(qint32 newTimescale, RoundingMethod method) const
{
    if (newTimescale <= 0)
        return invalid();
    if (!isNumeric() || newTimescale == timescale)
        return *this;
    bool inexact = false;
    const Wide converted =
        divideRounding(Wide(value) * newTimescale, timescale, method, newTimescale < timescale, inexact);
    // Unlike addition, which lowers the timescale to make a value fit, this keeps the timescale
    // asked for and gives an infinity.
    if (!fitsValue(converted))
        return infinityWithSign(converted < 0);
    MediaTime time(qint64(converted), newTimescale, epoch);
    if (inexact || hasBeenRounded())
        time.flags |= HasBeenRounded;
    return time;
}

MediaTime MediaTime::operator+(const MediaTime& other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    if (!isNumeric() || !other.isNumeric())
        return addSpecial(*this, other, 1);
    if (epoch != other.epoch)
        return invalid();
    return addNumeric(*this, other, 1);
}

MediaTime MediaTime::operator-(const MediaTime& other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    if (!isNumeric() || !other.isNumeric())
        return addSpecial(*this, other, -1);
    if (epoch != other.epoch)
        return invalid();
    return addNumeric(*this, other, -1);
}

MediaTime MediaTime::operator-() const
{
    // Subtraction widens first, so negating the smallest qint64 does not overflow, and the
    // infinities swap.
    return MediaTime::zero() - *this;
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const
{
    const int rankA = rank(*this);
    const int rankB = rank(other);
    // Two non-numeric times of one rank are equal whatever their other fields hold.
    if (rankA != rankB || rankA != 1)
        return rankA <=> rankB;
    if (epoch != other.epoch)
        return epoch <=> other.epoch;
    // Cross-multiplying avoids a rounding division, and positive timescales keep the order: 1/2
    // against 300/600 compares 600 with 600, so they are equal though their fields differ.
    const Wide left = Wide(value) * other.timescale;
    const Wide right = Wide(other.value) * timescale;
    return left < right ? std::strong_ordering::less
                        : (left > right ? std::strong_ordering::greater : std::strong_ordering::equal);
}

} // namespace platform
