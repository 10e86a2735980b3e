/*
 * Supplies the current UTC time and converts dates to seconds from a fixed 2001 epoch.
 */
#include "update/ZQUpdateClock.h"

#include <QTimeZone>

QDateTime ZQUpdateClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

const ZQUpdateClock& ZQUpdateClock::system()
{
    static const ZQUpdateClock clock;
    return clock;
}

QDateTime ZQUpdateClock::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

double ZQUpdateClock::secondsSinceReferenceDate(const QDateTime& date)
{
    // Dividing as double keeps fraction and sign: 1500 ms before the reference gives -1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}
