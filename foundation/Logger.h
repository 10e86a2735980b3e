#pragma once

#include "foundation/LogFileOutput.h"
#include "foundation/LogOSLogOutput.h"
#include "foundation/QueueLock.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// The application's own small logger: lines to a log file and messages to the system log, fed by
// labelled streams.
// Threads: streams and write() may be used from any thread; every write runs inside the logger's
// QueueLock, so lines never interleave.
class Logger {
    struct Key {};

public:
    enum class Level : uint8_t { Notice = 0, Info = 1, Verbose = 2, Error = 3 };
    static QString levelName(Level level);

    // A labelled source of lines. It does not keep its logger alive: once the logger is gone, it logs
    // nothing.
    class Stream {
    public:
        Stream(std::weak_ptr<Logger> logger, QString label);

        const QString& label() const { return m_label; }
        // Writes "[<label>.<level name>] <message>" with the date.
        void log(Level level, const QString& message) const;

    private:
        std::weak_ptr<Logger> m_logger;
        QString m_label;
    };

    static inline const QString defaultDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

    // A logger whose own stream is labelled with the process name.
    static std::shared_ptr<Logger> create(const QString& processName, std::optional<LogFileOutput> outputFile,
                                          std::optional<LogOSLogOutput> outputOSLog,
                                          const QString& dateFormat = defaultDateFormat);

    Logger(Key, QString processName, QString dateFormat, std::optional<LogFileOutput> outputFile,
           std::optional<LogOSLogOutput> outputOSLog);

    const std::optional<Stream>& mainStream() const { return m_mainStream; }

    // The file gets "[label] message" (or the message alone), the process name directly in front on
    // request and "<date>: " in front of that on request; the system log gets the message alone.
    void write(const QString& message, const std::optional<QString>& label, bool withProcessName,
               bool withDate);

private:
    QString fileLine(const QString& message, const std::optional<QString>& label, bool withProcessName,
                     bool withDate) const;

    const QString m_processName;
    const QString m_dateFormat;
    QueueLock m_lock;
    const std::optional<LogFileOutput> m_outputFile;
    const std::optional<LogOSLogOutput> m_outputOSLog;
    std::optional<Stream> m_mainStream;
};
