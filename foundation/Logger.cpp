/*
 * Streams build a label from their own name and the level, then call the logger's write(), which
 * composes the file line and feeds whichever outputs exist. The logger owns its main stream, while
 * streams refer back weakly, so the two form no ownership cycle.
 */
#include "foundation/Logger.h"

#include <QDateTime>
#include <utility>

QString Logger::levelName(Level level)
{
    switch (level) {
    case Level::Notice:
        return QStringLiteral("Notice");
    case Level::Info:
        return QStringLiteral("Info");
    case Level::Verbose:
        return QStringLiteral("Verbose");
    case Level::Error:
        return QStringLiteral("Error");
    }
    return QString();
}

Logger::Stream::Stream(std::weak_ptr<Logger> logger, QString label)
    : m_logger(std::move(logger))
    , m_label(std::move(label))
{}

void Logger::Stream::log(Level level, const QString& message) const
{
    // The temporary strong reference keeps the logger alive until this write has finished.
    const std::shared_ptr<Logger> logger = m_logger.lock();
    if (!logger)
        return;
    logger->write(message, m_label + QLatin1Char('.') + levelName(level), false, true);
}

std::shared_ptr<Logger> Logger::create(const QString& processName, std::optional<LogFileOutput> outputFile,
                                       std::optional<LogOSLogOutput> outputOSLog, const QString& dateFormat)
{
    auto logger = std::make_shared<Logger>(Key{}, processName, dateFormat, std::move(outputFile),
                                           std::move(outputOSLog));
    // The stream needs a weak pointer to the logger, which exists only once make_shared has
    // returned, so the constructor cannot create it.
    logger->m_mainStream.emplace(logger, processName);
    return logger;
}

Logger::Logger(Key, QString processName, QString dateFormat, std::optional<LogFileOutput> outputFile,
               std::optional<LogOSLogOutput> outputOSLog)
    : m_processName(std::move(processName))
    , m_dateFormat(std::move(dateFormat))
    , m_outputFile(std::move(outputFile))
    , m_outputOSLog(std::move(outputOSLog))
{}

void Logger::write(const QString& message, const std::optional<QString>& label, bool withProcessName,
                   bool withDate)
{
    m_lock.withLock([&] {
        // The line is composed inside the lock, so its date is taken in the same order as the
        // lines reach the file.
        if (m_outputFile)
            m_outputFile->write(fileLine(message, label, withProcessName, withDate));
        if (m_outputOSLog)
            m_outputOSLog->write(message);
    });
}

QString Logger::fileLine(const QString& message, const std::optional<QString>& label, bool withProcessName,
                         bool withDate) const
{
    // Parts are prepended from the inside out: message "hi", label "app.Info" and process name
    // "app" give "app[app.Info] hi", and the date then goes in front.
    QString line = label ? QLatin1Char('[') + *label + QStringLiteral("] ") + message : message;
    if (withProcessName)
        line.prepend(m_processName);
    if (withDate)
        line.prepend(QDateTime::currentDateTime().toString(m_dateFormat) + QStringLiteral(": "));
    return line;
}
