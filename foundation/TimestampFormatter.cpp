/*
 * Lets the platform formatter write hours, minutes and seconds, then adjusts the text: two-digit
 * zero hours, optional hundredths, and hours dropped when they are zero and not asked for.
 */
#include "foundation/TimestampFormatter.h"

#include "platform/core/Format.h"

#include <cmath>
#include <cstdlib>

namespace {

const QString zeroTime = QStringLiteral("00:00:00");

} // namespace

const TimestampFormatter& TimestampFormatter::shared()
{
    static const TimestampFormatter formatter;
    return formatter;
}

TimestampFormatter::TimestampFormatter()
{
    using Unit = platform::DateComponentsFormatter::Unit;
    formatter.setAllowedUnits(platform::DateComponentsFormatter::Units(Unit::Hour) | Unit::Minute |
                              Unit::Second);
    formatter.setZeroFormattingBehavior(platform::DateComponentsFormatter::ZeroFormattingBehavior::Pad);
}

QString TimestampFormatter::formatTime(double seconds, bool hundredths, bool alwaysShowHours) const
{
    const std::optional<QString> formatted = formatter.string(seconds);
    if (!formatted)
        return zeroTime; // not finite, or too large to count
    // For 303.25 with hundredths and no forced hours, "0:05:03" becomes "00:05:03", then
    // "00:05:03.25", and at the end "05:03.25".
    QString text = *formatted;
    if (text.startsWith(QLatin1String("0:")))
        text.replace(0, 2, QStringLiteral("00:"));
    if (hundredths) {
        const double fraction = seconds - std::trunc(seconds);
        // The fraction is cut, not rounded, so it cannot reach 100; abs() drops the sign of a
        // negative time.
        const int hundredthsPart = std::abs(static_cast<int>(fraction * 100));
        text += platform::format(QStringLiteral(".%02d"), hundredthsPart);
    }
    if (alwaysShowHours)
        return text;
    // Both colons are required, so "1:02:05" keeps its hours and a text without an hours part
    // keeps its minutes.
    if (text.count(QLatin1Char(':')) == 2 && text.startsWith(QLatin1String("00:")))
        text.remove(0, 3);
    return text;
}
