#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// The installer's command line: its own path, the pid of the application to replace, the new bundle, the
// installed bundle and the downloaded archive. Exactly five entries; the pid is a plain positive decimal
// number (no sign, no blanks, nothing after it) that fits a pid; the paths are absolute.
struct ZQUpdateInstallerArguments {
    pid_t processIdentifier = 0;
    QString newAppPath;
    QString installedAppPath;
    QString archivePath;

    static std::optional<ZQUpdateInstallerArguments> parse(const QStringList& arguments);
    static std::optional<pid_t> parseProcessIdentifier(const QString& text);
    // The informative text of the launched-incorrectly alert.
    static QString launchedIncorrectlyText(const QStringList& arguments);
};
