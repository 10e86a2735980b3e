#pragma once

#include "platform/core/DateComponentsFormatter.h"

#include <QString>

// Turns a duration in seconds into clock-style text: "00:05:03", "05:03.25", "1:02:05.25".
//
// Threads: the shared formatter is used on the main thread; formatTime() changes nothing.
class TimestampFormatter {
public:
    static const TimestampFormatter& shared();

    TimestampFormatter();

    QString formatTime(double seconds, bool hundredths, bool alwaysShowHours) const;

private:
    platform::DateComponentsFormatter formatter;
};
