/*
 * Builds the name from the installed path's stem, the bundle's version and its extension, then
 * asks the existence check about one candidate after another. The two-argument form does the work,
 * and the other supplies the real file system as the check. Nothing is created or reserved here,
 * so the answer holds only for the moment of the check.
 */
#include "update-installer/ZQUpdateOldAppPath.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"

#include <QFileInfo>

namespace {

bool isKept(QChar character)
{
    return character.isLetterOrNumber() || character.isMark() || QStringLiteral(".-()").contains(character);
}

bool itemExists(const QString& path)
{
    // exists() follows links, so a dangling one needs the second test to count as taken.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString ZQUpdateOldAppPath::trimmedVersion(const QString& version)
{
    qsizetype start = 0;
    qsizetype end = version.size();
    while (start < end && !isKept(version.at(start)))
        ++start;
    while (end > start && !isKept(version.at(end - 1)))
        --end;
    return version.mid(start, end - start);
}

QString ZQUpdateOldAppPath::oldAppTemporaryPath(const QString& installedPath)
{
    return oldAppTemporaryPath(installedPath, itemExists);
}

QString ZQUpdateOldAppPath::oldAppTemporaryPath(const QString& installedPath, const Exists& exists)
{
    const QFileInfo info(installedPath);
    const QString extension = info.suffix();
    const QString stem =
        extension.isEmpty() ? installedPath : installedPath.left(installedPath.size() - extension.size() - 1);
    const platform::Bundle bundle(installedPath);
    const std::optional<QString> version = bundle.infoDictionaryError() ? std::nullopt : bundle.version();
    // A plain file, or a bundle without a readable version, gets "old": "/opt/Notes.app" gives
    // "/opt/Notes (2.1).app" or "/opt/Notes (old).app", then "/opt/Notes (2.1) 2.app".
    const QString versionText = info.isDir() && version ? trimmedVersion(*version) : QStringLiteral("old");
    const QString dotExtension = extension.isEmpty() ? QString() : u'.' + extension;
    const QString firstStem = platform::format(QStringLiteral("%@ (%@)"), stem, versionText);
    const QString first = firstStem + dotExtension;
    if (!exists(first))
        return first;
    QString candidate;
    for (int number = 2; number <= 999999; ++number) {
        candidate = platform::format(QStringLiteral("%@ %d"), firstStem, number) + dotExtension;
        if (!exists(candidate))
            return candidate;
    }
    return candidate;
}
