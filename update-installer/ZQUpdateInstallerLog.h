#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <optional>

// The installer's log: "update.log" in "$XDG_STATE_HOME/<identifier>/", emptied when opened, each entry
// "<short date> <short time>: <text>\n"; every entry also goes to the system log at info level. Without
// an identifier or a folder, only the system log gets the entries.
//
// Threads: one thread at a time.
class ZQUpdateInstallerLog {
public:
    ZQUpdateInstallerLog() = default;
    // Opens the log for the bundle identifier; none leaves it to the system log.
    void open(const QString& bundleIdentifier);
    void log(const QString& text);
    void close();
    std::optional<QString> filePath() const;

    static QString logFolder(const QString& bundleIdentifier);

private:
    std::unique_ptr<QFile> m_file;
};
