/*
 * Splits a duration from the largest allowed unit down, drops leading zeros if asked and joins the
 * values with colons. With every unit allowed, 3725.9 becomes 3725, then 1, 2 and 5, so "1:02:05".
 */
#include "platform/core/DateComponentsFormatter.h"

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

constexpr double twoToThe63 = 9223372036854775808.0;

struct UnitSize {
    DateComponentsFormatter::Unit unit;
    std::uint64_t seconds;
};

} // namespace

std::optional<QString> DateComponentsFormatter::string(double seconds) const
{
    if (!std::isfinite(seconds) || seconds >= twoToThe63 || seconds < -twoToThe63)
        return std::nullopt;
    const double whole = std::trunc(seconds);
    auto remaining = static_cast<std::uint64_t>(std::abs(whole));

    const UnitSize sizes[] = {{Unit::Hour, 3600}, {Unit::Minute, 60}, {Unit::Second, 1}};
    std::vector<std::uint64_t> values;
    for (const UnitSize& size : sizes) {
        if (!m_allowedUnits.testFlag(size.unit))
            continue;
        values.push_back(remaining / size.seconds);
        // What is left below the smallest allowed unit is lost: 3725 with hours and minutes gives
        // "1:02".
        remaining %= size.seconds;
    }
    if (values.empty())
        return std::nullopt;
    if (m_zeroFormattingBehavior == ZeroFormattingBehavior::DropLeading) {
        // Stopping at two values makes 5 seconds "0:05", not "5".
        while (values.size() > 2 && values.front() == 0)
            values.erase(values.begin());
    }

    QStringList groups;
    for (std::size_t index = 0; index < values.size(); ++index)
        groups.append(index == 0 ? QString::number(values[index])
                                 : QStringLiteral("%1").arg(values[index], 2, 10, QLatin1Char('0')));
    // The sign comes from the truncated value, so -0.5 gives no minus.
    const QString sign = whole < 0 ? QStringLiteral("-") : QString();
    return sign + groups.join(QLatin1Char(':'));
}

} // namespace platform
