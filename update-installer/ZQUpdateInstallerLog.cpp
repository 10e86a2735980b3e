/*
 * Sends each message to syslog and, once open() has succeeded, also to a dated line in update.log
 * under the user's state folder.
 */
#include "update-installer/ZQUpdateInstallerLog.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <syslog.h>

QString ZQUpdateInstallerLog::logFolder(const QString& bundleIdentifier)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated as unset, as the XDG rules ask.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + u'/' + bundleIdentifier;
}

void ZQUpdateInstallerLog::open(const QString& bundleIdentifier)
{
    // The identifier becomes a folder name, so a slash or a leading dot, as in "../x", could lead
    // out of the state folder.
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(u'/') || bundleIdentifier.startsWith(u'.'))
        return;
    const QString folder = logFolder(bundleIdentifier);
    if (!QDir().mkpath(folder))
        return;
    auto file = std::make_unique<QFile>(folder + QStringLiteral("/update.log"));
    // Truncate means the file holds the latest run only.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    // Stored only after a successful open, so a non-null m_file is always an open file.
    m_file = std::move(file);
}

void ZQUpdateInstallerLog::log(const QString& text)
{
    syslog(LOG_INFO, "%s", text.toUtf8().constData());
    if (!m_file)
        return;
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                          locale.toString(now.time(), QLocale::ShortFormat);
    m_file->write((stamp + QStringLiteral(": ") + text + u'\n').toUtf8());
    // Flushed after each line, so that what was logged survives a crash of the process.
    m_file->flush();
}

void ZQUpdateInstallerLog::close()
{
    m_file.reset();
}

std::optional<QString> ZQUpdateInstallerLog::filePath() const
{
    if (!m_file)
        return std::nullopt;
    return m_file->fileName();
}
