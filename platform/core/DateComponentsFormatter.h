#pragma once

#include <QFlags>
#include <QString>
#include <optional>

namespace platform {

// Formats a duration in the positional style, "h:mm:ss": the largest allowed unit unpadded and takes
// whatever exceeds it, the others two digits. Seconds are truncated toward zero; a negative duration
// gets a leading minus.
//
// Threads: a configured formatter may be used from any thread.
class DateComponentsFormatter {
public:
    enum class Unit { Hour = 32, Minute = 64, Second = 128 };
    Q_DECLARE_FLAGS(Units, Unit)

    // Pad keeps leading zero units ("0:05:03"); DropLeading leaves them out ("5:03"), keeping the
    // smallest two units.
    enum class ZeroFormattingBehavior { DropLeading = 0x01, Pad = 0x10000 };

    DateComponentsFormatter() = default;

    void setAllowedUnits(Units units) { m_allowedUnits = units; }
    void setZeroFormattingBehavior(ZeroFormattingBehavior behavior) { m_zeroFormattingBehavior = behavior; }

    // None for a duration that is not finite or whose whole seconds do not fit a signed 64-bit count.
    std::optional<QString> string(double seconds) const;

private:
    Units m_allowedUnits = Units(Unit::Hour) | Unit::Minute | Unit::Second;
    ZeroFormattingBehavior m_zeroFormattingBehavior = ZeroFormattingBehavior::DropLeading;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DateComponentsFormatter::Units)

} // namespace platform
