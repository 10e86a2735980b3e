/*
 * Unpacks an update archive into a folder beside it and finds the application there that carries
 * the host's bundle identifier. The asynchronous entry point rejects unknown kinds at once,
 * otherwise does the work on the global queue and posts progress and result to the main queue. The
 * work itself clears old output, extracts entry by entry under count and byte limits, then
 * searches the result. The extraction helpers return an optional text where none means success;
 * such a text becomes the caller's error after the folder's removal is attempted.
 */
#include "update/install/ZQUpdateUnarchiver.h"

#include "logging/ZQLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "update/ZQUpdateAllowOnceEvery.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdaterErrorDomain.h"
#include "update/install/ArchiveTraits.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using platform::format;
using platform::localized;

enum class ArchiveKind { Zip, TarGzip, TarBzip2, Tar };

// Goes by the file name alone, in any case: "App.TGZ" is a gzip tar. The content is not looked at
// here; a file that does not match its name fails later, in the reader.
std::optional<ArchiveKind> kindOf(const QString& archivePath)
{
    const QString name = QFileInfo(archivePath).fileName().toLower();
    if (name.endsWith(u".zip"))
        return ArchiveKind::Zip;
    if (name.endsWith(u".tgz") || name.endsWith(u".tar.gz"))
        return ArchiveKind::TarGzip;
    if (name.endsWith(u".tbz") || name.endsWith(u".tar.bz"))
        return ArchiveKind::TarBzip2;
    if (name.endsWith(u".tar"))
        return ArchiveKind::Tar;
    return std::nullopt;
}

// Enables just the format and filter that the name calls for, so libarchive does not go guessing
// among its other formats. A plain tar gets no filter.
platform::Owned<archive> makeReader(ArchiveKind kind)
{
    platform::Owned<archive> reader(archive_read_new());
    if (kind == ArchiveKind::Zip) {
        archive_read_support_format_zip(reader.get());
        return reader;
    }
    archive_read_support_format_tar(reader.get());
    if (kind == ArchiveKind::TarGzip)
        archive_read_support_filter_gzip(reader.get());
    else if (kind == ArchiveKind::TarBzip2)
        archive_read_support_filter_bzip2(reader.get());
    return reader;
}

// With the PERM option modes are restored as the entry gives them, without the umask, which is why
// extract trims the mode bits first.
platform::Owned<archive> makeDiskWriter()
{
    platform::Owned<archive> writer(archive_write_disk_new());
    // Never the archive's owners; no writing through links; no ".." (checked before as well).
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                          ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    return writer;
}

QString archiveText(archive* handle)
{
    const char* text = archive_error_string(handle);
    // libarchive gives null when no error text is set.
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// An entry's name in one form: no "." parts, no empty parts.
QString plainName(const QString& name)
{
    // For example "./App//Contents/" becomes "App/Contents". Link names and link targets go
    // through the same form, so different spellings of one path compare equal.
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(u'/');
}

// A link may only lead down from its own folder: no "..", not absolute. Together with the check that
// no link passes through another one (linkThroughLink), no chain of links can climb out.
bool isDownwardTarget(const QString& target)
{
    // "Versions/A" passes, while "/etc" and "../x" do not. Even "a/../b" is refused, because a
    // ".." part anywhere is enough; a name such as "..a" is fine, as whole parts are compared.
    return !target.isEmpty() && !target.startsWith(u'/') &&
           !target.split(u'/').contains(QStringLiteral(".."));
}

// Why an entry may not be written, or none.
std::optional<QString> refusalOf(archive_entry* entry)
{
    // Falls back to the untranslated name when there is no UTF-8 form. If both are null the name
    // is empty and the entry is refused below.
    const QString name =
        QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                             : archive_entry_pathname(entry));
    if (name.isEmpty() || name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")))
        return format(QStringLiteral("The archive entry \u201c%@\u201d leaves the destination folder."),
                      name);
    // A hard link carries the name of another file instead of being one itself, so it is tested
    // apart from the file type.
    if (archive_entry_hardlink(entry))
        return format(QStringLiteral("The archive entry \u201c%@\u201d is a hard link."), name);
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink_utf8(entry) ? archive_entry_symlink_utf8(entry)
                                                               : archive_entry_symlink(entry);
        if (!target || !isDownwardTarget(QString::fromUtf8(target)))
            return format(
                QStringLiteral("The archive entry \u201c%@\u201d links outside the destination folder."),
                name);
        return std::nullopt;
    }
    // What is left after links must be a regular file or a folder; devices, pipes and sockets are
    // refused.
    if (type != AE_IFREG && type != AE_IFDIR)
        return format(QStringLiteral("The archive entry \u201c%@\u201d is not a file or a folder."), name);
    return std::nullopt;
}

// Why a link's target passes through another link of the archive (a link to a link is fine), or none.
// Seen once all entries are known, since a later entry may make the link an earlier one passes through.
std::optional<QString> linkThroughLink(const std::map<QString, QString>& links)
{
    for (const auto& [name, target] : links) {
        const QString folder = QFileInfo(name).path();
        // The target is read from the link's own folder: a link "a/l" to "b/c" gives "a/b/c".
        // QFileInfo reports "." as the folder of a top-level name, which is replaced by nothing.
        const QStringList parts =
            plainName((folder == u"." ? QString() : folder + u'/') + target).split(u'/', Qt::SkipEmptyParts);
        // Checks the proper prefixes only. For "a/b/c" these are "a" and "a/b"; the full path is
        // left out because a link may name another link directly.
        for (qsizetype count = 1; count < parts.size(); ++count)
            if (links.contains(parts.first(count).join(u'/')))
                return format(
                    QStringLiteral("The archive entry \u201c%@\u201d links outside the destination folder."),
                    name);
    }
    return std::nullopt;
}

// Removes what is at a path; a link goes as a link, never what it names.
void removeItem(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first because exists is false for a broken link, which would then stay
    // in place.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        if (!QFile::remove(path))
            ZQLog(5, "ZQUpdate: could not remove %s", qUtf8Printable(path));
        return;
    }
    if (info.exists() && !QDir(path).removeRecursively())
        ZQLog(5, "ZQUpdate: could not remove %s", qUtf8Printable(path));
}

// Copies one entry's data, counting the bytes against the limit.
std::optional<QString> copyData(archive* reader, archive* writer, qint64* totalBytes,
                                qint64 maximumTotalBytes, const std::function<void()>& progress)
{
    // One turn per block. The total is shared with the earlier entries, so the limit covers the
    // whole archive and not each file.
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        // Here this marks the end of the entry's data, not of the archive.
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // libarchive's codes fall with severity, so this lets warnings pass and stops on failed
        // and fatal results. The other comparisons with ARCHIVE_WARN work the same way.
        if (status < ARCHIVE_WARN)
            return format(QStringLiteral("An error occured while reading from the archive %d."),
                          archive_errno(reader)) +
                   u' ' + archiveText(reader);
        *totalBytes += qint64(size);
        // Tested before the write, so the block that crosses the limit never reaches the disk.
        if (*totalBytes > maximumTotalBytes)
            return QStringLiteral("The archive unpacks to more than the update may take.");
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
            return QStringLiteral("Could not write the unarchived file. ") + archiveText(writer);
        progress();
    }
}

// Returns at the first problem and leaves the partial output where it is; unarchiveNow takes care
// of removing it. The archive handles are released by their owners on every return.
std::optional<QString> extract(const QString& archivePath, ArchiveKind kind, const QString& destination,
                               const ZQUpdateUnarchiver::Limits& limits,
                               const std::function<void()>& progress)
{
    platform::Owned<archive> reader = makeReader(kind);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                   ZQUpdateUnarchiver::ChunkSize) != ARCHIVE_OK) {
        // The file's existence is looked up only after the open has failed, to give a clearer
        // reason.
        if (!QFileInfo::exists(archivePath))
            return format(QStringLiteral("Could not open the archive. File does not exist at path %@"),
                          archivePath);
        return QStringLiteral("Could not open the archive. ") + archiveText(reader.get());
    }
    platform::Owned<archive> writer = makeDiskWriter();
    std::map<QString, QString> links;
    qint64 entries = 0;
    qint64 totalBytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        // The entry belongs to the reader and is reused for the next header, so it must not be
        // freed or kept beyond this turn.
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return QStringLiteral("An error occured while reading from the archive. ") +
                   archiveText(reader.get());
        // With a limit of 3 the fourth entry is refused, before anything of it is written. Folders
        // and links count too.
        if (++entries > limits.maximumEntryCount)
            return QStringLiteral("The archive holds more entries than the update may have.");
        // Must see the name as the archive gives it: once the destination is put in front, the
        // name is absolute and would be refused.
        if (const std::optional<QString> refusal = refusalOf(entry))
            return refusal;
        // The declared size is added first so that an honest oversized entry fails before it is
        // written. With a limit of 100 and 60 used, an entry declaring 50 stops here at 110.
        totalBytes += std::max<la_int64_t>(0, archive_entry_size(entry));
        if (totalBytes > limits.maximumTotalBytes)
            return QStringLiteral("The archive unpacks to more than the update may take.");
        // Recorded before the path is rewritten, so the names stay relative to the archive's root
        // as linkThroughLink expects.
        if (archive_entry_filetype(entry) == AE_IFLNK)
            links.emplace(plainName(QString::fromUtf8(archive_entry_pathname(entry))),
                          QString::fromUtf8(archive_entry_symlink(entry)));
        // Keeps the read, write and execute bits and drops set-user-id, set-group-id and sticky:
        // 04755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        const QByteArray target =
            QFile::encodeName(destination + u'/' + QString::fromUtf8(archive_entry_pathname(entry)));
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return QStringLiteral("Could not write the unarchived file. ") + archiveText(writer.get());
        // Regular files are read even with a declared size of zero, since some archives give the
        // size only after the data.
        if (archive_entry_size(entry) > 0 || archive_entry_filetype(entry) == AE_IFREG) {
            // Takes the declared size back, because copyData counts the real bytes. With a limit
            // of 100 and 60 used, an entry declaring 30 passes at 90, returns to 60, and is
            // stopped if its data brings the total above 100.
            totalBytes -= std::max<la_int64_t>(0, archive_entry_size(entry));
            if (std::optional<QString> failure =
                    copyData(reader.get(), writer.get(), &totalBytes, limits.maximumTotalBytes, progress))
                return failure;
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return QStringLiteral("Could not write the unarchived file. ") + archiveText(writer.get());
    }
    // The disk writer sets the final modes and times of folders only on closing, so a failure can
    // still turn up here.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return QStringLiteral("Could not write the unarchived file. ") + archiveText(writer.get());
    // By now everything is on disk. A link found here still fails the whole extraction, and the
    // caller then removes the folder.
    return linkThroughLink(links);
}

// Acts on the item itself and not on a link's target. A mark that is absent, or a file system
// without extended attributes, is normal and not logged; other failures are logged and do not stop
// the update.
void removeDownloadMarks(const QByteArray& path)
{
    for (const char* name : {"user.xdg.origin.url", "user.xdg.referrer.url"})
        if (lremovexattr(path.constData(), name) != 0 && errno != ENODATA && errno != ENOTSUP)
            ZQLog(6, "ZQUpdate: could not clear %s: %s", name, std::strerror(errno));
}

} // namespace

QString ZQUpdateUnarchiver::destinationFolder(const QString& archivePath)
{
    // Depends on the archive's folder alone: /cache/App.zip gives /cache/Unarchived, and so does
    // any other archive in /cache. Unpacking a second one there replaces the first one's output.
    return QFileInfo(archivePath).absoluteDir().filePath(QStringLiteral("Unarchived"));
}

// The folder is worked out again from the archive's path, so callers need not remember where the
// output went.
void ZQUpdateUnarchiver::removeDestination(const QString& archivePath)
{
    removeItem(destinationFolder(archivePath));
}

platform::Error ZQUpdateUnarchiver::unarchivingError(const QString& reason)
{
    return platform::Error(
        ZQUpdaterErrorDomain, 0,
        {{platform::LocalizedDescriptionKey, localized("The update could not be unarchived.")},
         {platform::LocalizedFailureReasonErrorKey, reason},
         {platform::LocalizedRecoverySuggestionErrorKey,
          localized("You can always download the latest version from the website, but try quitting and "
                    "relaunching the application first.")}});
}

// The completion handler is called without a test and must be set; the progress handler may be
// empty.
void ZQUpdateUnarchiver::unarchive(const QString& archivePath, const ZQUpdateHost& host, const Limits& limits,
                                   ProgressHandler progress, CompletionHandler completion)
{
    ZQLog(5, "ZQUpdate: Unarchive %s", qUtf8Printable(archivePath));
    // For an unknown kind the completion runs right here, on the caller's thread and before this
    // method returns. In the other cases it comes through the main queue.
    if (!kindOf(archivePath)) {
        ZQLog(5, "ZQUpdate: Unarchiving could not happen. Unknown type.");
        completion(std::nullopt,
                   unarchivingError(QStringLiteral("The archive is of a kind that cannot be unpacked.")));
        return;
    }
    // The worker keeps its own description of the host, which the caller need not keep alive.
    auto ownHost = std::make_shared<const ZQUpdateHost>(host.bundle());
    // All that the worker uses is captured by value, so it does not depend on the caller's
    // arguments after this method has returned.
    platform::DispatchQueue::global().async([archivePath, ownHost, limits, progress = std::move(progress),
                                             completion = std::move(completion)] {
        const auto report = [progress] {
            if (progress)
                platform::DispatchQueue::main().async(progress);
        };
        std::optional<platform::Error> error;
        std::optional<QString> appPath = unarchiveNow(archivePath, *ownHost, limits, report, &error);
        platform::DispatchQueue::main().async([completion, appPath, error] { completion(appPath, error); });
    });
}

// Does the work on the calling thread and blocks until it is done. On failure the error is filled
// and none is returned; the pointer must be valid.
std::optional<QString> ZQUpdateUnarchiver::unarchiveNow(const QString& archivePath, const ZQUpdateHost& host,
                                                        const Limits& limits, const ProgressHandler& progress,
                                                        std::optional<platform::Error>* error)
{
    static double lastProgressTime = 0;
    const std::optional<ArchiveKind> kind = kindOf(archivePath);
    if (!kind) {
        *error = unarchivingError(QStringLiteral("The archive is of a kind that cannot be unpacked."));
        return std::nullopt;
    }
    const QString destination = destinationFolder(archivePath);
    releaseFromQuarantine(archivePath);
    ZQLog(5, "ZQUpdate: Unarchiving: opening the file");
    // Leftovers of an earlier run have to go first: mkdir fails on an existing folder, and old
    // files could be taken for part of this update.
    removeItem(destination);
    std::optional<QString> reason;
    // Mode 0700: other ordinary users can neither look into the folder nor change files in it
    // during unpacking.
    if (!QDir().mkdir(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        reason = QStringLiteral("Could not make the folder to unarchive into.");
    else
        reason = extract(archivePath, *kind, destination, limits, [&] {
            if (progress)
                __ZQUpdateAllowOnceEvery(progress, &lastProgressTime, 0.1);
        });
    std::optional<QString> appPath;
    // The search runs only on a complete extraction. Not finding the application is a failure like
    // the others and also has the folder removed.
    if (!reason) {
        appPath = findUnarchivedApplicationInDirectory(destination, host);
        if (!appPath)
            reason = QStringLiteral("Could not find the unarchived application.");
    }
    if (reason) {
        ZQLog(5, "ZQUpdate: Unarchiving failed... %s", qUtf8Printable(*reason));
        removeItem(destination);
        *error = unarchivingError(*reason);
        return std::nullopt;
    }
    return appPath;
}

void ZQUpdateUnarchiver::releaseFromQuarantine(const QString& path)
{
    removeDownloadMarks(QFile::encodeName(path));
    const QFileInfo info(path);
    // A link to a folder stops here, so the walk does not touch files outside the given path.
    if (info.isSymLink() || !info.isDir())
        return;
    // Without the FollowSymlinks flag the iterator lists links but does not enter them, which also
    // keeps loops out.
    QDirIterator walk(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        removeDownloadMarks(QFile::encodeName(walk.next()));
}

// Looks at the top level only, in name order, and takes the first match. The name of the folder
// does not matter, just its bundle identifier.
std::optional<QString> ZQUpdateUnarchiver::findUnarchivedApplicationInDirectory(const QString& folder,
                                                                                const ZQUpdateHost& host)
{
    const std::optional<QString> identifier = host.bundle().bundleIdentifier();
    // Needed because two absent identifiers would compare equal below, and any folder without one
    // would pass as the application.
    if (!identifier)
        return std::nullopt;
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& item : items) {
        // The Dirs filter also lists links to folders; the application has to be a real folder of
        // its own.
        if (item.isSymLink())
            continue;
        if (platform::Bundle(item.absoluteFilePath()).bundleIdentifier() == identifier)
            return item.absoluteFilePath();
    }
    return std::nullopt;
}
