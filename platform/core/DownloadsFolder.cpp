/*
 * Finds or makes the Downloads folder, builds the item's new name and moves the item there, by a
 * plain rename where possible and otherwise by copying and deleting.
 */
#include "platform/core/DownloadsFolder.h"

#include "platform/core/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// A link to a folder is removed as a link; going into it would delete the contents of its target.
bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool moveItem(const QString& from, const QString& to)
{
    // exists() follows links and is false for a dangling one, hence the second test. Without this
    // check rename() would silently replace an existing file.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Another file system: copy the tree, then drop the original.
    const QFileInfo info(from);
    bool copied = false;
    if (info.isSymLink())
        copied = QFile::link(info.symLinkTarget(), to);
    else if (!info.isDir())
        copied = QFile::copy(from, to);
    else if (QDir().mkdir(to)) {
        copied = true;
        // Hidden and system entries must be listed too, since the source folder is removed with
        // whatever is still in it. After one failed child the rest are skipped and the source
        // folder stays.
        for (const QString& name :
             QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            copied = copied && moveItem(from + u'/' + name, to + u'/' + name);
    }
    return copied && removeItem(from);
}

} // namespace

Result<QString> DownloadsFolder::path()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty() || !QDir().mkpath(downloads))
        return Error::fromErrno(ENOENT, QStringLiteral("The Downloads folder could not be found."));
    return downloads;
}

Result<QString> DownloadsFolder::moveInto(const QString& item, const QString& nameSuffix)
{
    const Result<QString> downloads = path();
    if (!downloads)
        return downloads.error();
    const QFileInfo info(item);
    // "report.tar.gz" with the suffix "a/b" becomes "report.tar a_b.gz": only the last extension
    // is split off, and the slash cannot act as a folder separator.
    QString name = format(QStringLiteral("%@ %@"), info.completeBaseName(), nameSuffix).replace(u'/', u'_');
    if (!info.suffix().isEmpty())
        name += u'.' + info.suffix();
    const QString destination = QDir(*downloads).filePath(name);
    if (!moveItem(item, destination))
        return Error::fromErrno(EEXIST,
                                format(QStringLiteral("%@ could not be moved to %@."), item, destination));
    return destination;
}

} // namespace platform
