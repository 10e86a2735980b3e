#pragma once

#include <QtGlobal>
#include <compare>

namespace platform {

enum class RoundingMethod {
    RoundHalfAwayFromZero = 1,
    RoundTowardZero = 2,
    RoundAwayFromZero = 3,
    QuickTime = 4, // toward zero when shrinking the timescale, half away from zero otherwise
    RoundTowardPositiveInfinity = 5,
    RoundTowardNegativeInfinity = 6,
    Default = RoundHalfAwayFromZero,
};

// A rational time: value / timescale seconds, with flags for validity, rounding and the infinities,
// and an epoch that separates otherwise equal times. Arithmetic works in 128 bits; a result whose value
// does not fit is rounded (HasBeenRounded), and one beyond the 64-bit range becomes an infinity.
struct MediaTime {
    enum Flag : quint32 {
        Valid = 1 << 0,
        HasBeenRounded = 1 << 1,
        PositiveInfinity = 1 << 2,
        NegativeInfinity = 1 << 3,
        Indefinite = 1 << 4,
    };

    static constexpr qint32 MaxTimescale = 0x7fffffff;

    qint64 value = 0;
    qint32 timescale = 0;
    quint32 flags = 0;
    qint64 epoch = 0;

    constexpr MediaTime() = default;
    // An invalid time when the timescale is zero or negative.
    constexpr MediaTime(qint64 newValue, qint32 newTimescale, qint64 newEpoch = 0)
        : value(newValue)
        , timescale(newTimescale)
        , flags(newTimescale > 0 ? quint32(Valid) : 0u)
        , epoch(newEpoch)
    {}
    static MediaTime fromSeconds(double seconds, qint32 preferredTimescale);

    static constexpr MediaTime invalid() { return {}; }
    static constexpr MediaTime zero() { return {0, 1}; }
    static MediaTime positiveInfinity();
    static MediaTime negativeInfinity();
    static MediaTime indefinite();

    // A time read field by field can carry the Valid flag over a timescale that is zero or negative;
    // such a time is invalid, so no arithmetic ever divides by its timescale.
    bool isValid() const
    {
        return (flags & Valid) &&
               (timescale > 0 || (flags & (PositiveInfinity | NegativeInfinity | Indefinite)));
    }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity); }
    bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    bool isNumeric() const
    {
        return isValid() && !(flags & (PositiveInfinity | NegativeInfinity | Indefinite));
    }
    bool hasBeenRounded() const { return flags & HasBeenRounded; }

    // Seconds as a real; NaN for invalid and indefinite times, the infinities for theirs.
    double seconds() const;

    // The same instant at another timescale; invalid for a timescale that is zero or negative.
    MediaTime convertScale(qint32 newTimescale, RoundingMethod method = RoundingMethod::Default) const;

    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;
    MediaTime operator-() const;

    // Total order: negative infinity < numeric times < indefinite < positive infinity < invalid.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == std::strong_ordering::equal; }
};

} // namespace platform
