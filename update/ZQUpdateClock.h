#pragma once

#include "update/ZQUpdateExport.h"

#include <QDateTime>

// The wall clock of the updater's dates (last check, last profile, skipped updates, posts) and of its
// throttle. Tests hand the updater a clock of their own.
//
// Threads: now() may be called from any thread.
class ZQUPDATE_EXPORT ZQUpdateClock {
public:
    virtual ~ZQUpdateClock() = default;
    virtual QDateTime now() const;

    static const ZQUpdateClock& system();
    // Seconds since 1 January 2001 UTC, the reference date of the stored throttle times.
    static double secondsSinceReferenceDate(const QDateTime& date);
    static QDateTime referenceDate();
};
