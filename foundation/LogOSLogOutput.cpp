/*
 * Sends the message through "%s", so percent signs in it are not read as formatting.
 */
#include "foundation/LogOSLogOutput.h"

#include <QByteArray>

LogOSLogOutput::LogOSLogOutput(int facility)
    : m_facility(facility)
{}

void LogOSLogOutput::write(const QString& message) const
{
    const QByteArray text = message.toUtf8();
    syslog(m_facility | LOG_INFO, "%s", text.constData());
}
