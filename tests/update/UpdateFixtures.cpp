/*
 * Builds the bundles and archives the update tests work on and lists folder trees for comparison.
 * The usual path is makeBundle, which writes and optionally signs an application, then entriesOf,
 * which reads it into a list, then writeArchive, which packs that list. A test can add, drop or
 * alter entries between the last two steps. Failures are reported through gtest from inside these
 * helpers.
 */
#include "tests/update/UpdateFixtures.h"

#include "platform/core/PropertyList.h"
#include "platform/security/CodeSigner.h"
#include "update/install/ArchiveTraits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace updatetest {

namespace {

// A failed open ends only this helper, not the test that called it. Permissions are set after the
// file is closed, so they cannot get in the way of the writing.
void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

} // namespace

QString makeBundle(const QString& folder, const QString& version, const platform::SigningKey* key)
{
    const QString bundle = folder + u'/' + BundleName;
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    // The version goes in twice: "101" becomes CFBundleVersion 101 and CFBundleShortVersionString
    // 1.0.101. It is inserted without escaping, so it must not contain XML characters.
    const QByteArray plist =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "<key>CFBundleIdentifier</key><string>") +
        BundleIdentifier.toUtf8() +
        QByteArrayLiteral("</string>\n<key>CFBundleName</key><string>Quill Test</string>\n"
                          "<key>CFBundleExecutable</key><string>quill-test</string>\n"
                          "<key>CFBundleVersion</key><string>") +
        version.toUtf8() + QByteArrayLiteral("</string>\n<key>CFBundleShortVersionString</key><string>1.0.") +
        version.toUtf8() + QByteArrayLiteral("</string>\n</dict>\n</plist>\n");
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), plist,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The script starts in Contents/MacOS of the bundle. Three steps up lead past Contents and the
    // bundle itself to the folder that holds it.
    const QByteArray script = QByteArrayLiteral("#!/bin/sh\ntouch \"$(dirname \"$0\")/../../../relaunched-") +
                              version.toUtf8() + QByteArrayLiteral("\"\n");
    writeFile(bundle + QStringLiteral("/Contents/MacOS/quill-test"), script,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                  QFile::ReadOther | QFile::ExeOther);
    // The content differs by version, and tests change this file to break a signature.
    writeFile(bundle + QStringLiteral("/Contents/Resources/notes.txt"), "version " + version.toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Signing comes last, because a file changed afterwards makes the signature invalid. A null
    // key leaves the bundle unsigned.
    if (key) {
        const platform::Status signedBundle = platform::CodeSigner::signBundle(bundle, *key);
        EXPECT_TRUE(signedBundle.ok()) << signedBundle.error().localizedDescription().toStdString();
    }
    return bundle;
}

QList<ArchiveEntry> entriesOf(const QString& folder)
{
    QList<ArchiveEntry> entries;
    const QString root = QFileInfo(folder).absolutePath();
    // The walk does not return its starting folder, so that is put in first.
    QStringList paths{folder};
    // Hidden and System are needed to list dot files and links whose target does not exist.
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths.append(walk.next());
    for (const QString& path : paths) {
        const QFileInfo info(path);
        ArchiveEntry entry;
        // For "/w/Quill Test.app" the root is "/w", so its property list gets the path "Quill
        // Test.app/Contents/Info.plist".
        entry.path = QDir(root).relativeFilePath(path);
        struct stat status {};
        // lstat describes a link itself and not its target. The mask below drops the file type and
        // keeps the permission bits.
        lstat(QFile::encodeName(path).constData(), &status);
        entry.mode = int(status.st_mode & 07777);
        // Links must be tested first, since isDir follows them and would take a link to a folder
        // for a folder.
        if (info.isSymLink()) {
            entry.kind = ArchiveEntry::Symlink;
            entry.content = QFile::encodeName(QFile::symLinkTarget(path));
            char buffer[4096];
            // readlink returns the target exactly as stored and adds no ending zero, so the length
            // is passed on. A failure, -1, becomes an empty target.
            const ssize_t length = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
            entry.content = QByteArray(buffer, int(std::max<ssize_t>(0, length)));
        } else if (info.isDir()) {
            entry.kind = ArchiveEntry::Folder;
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            entry.content = file.readAll();
        }
        entries.append(entry);
    }
    return entries;
}

// The format follows from the ending of the path, with tar as the fallback. Entry paths and link
// targets are written as given, which lets a test make archives that point outside their folder.
void writeArchive(const QString& path, const QList<ArchiveEntry>& entries)
{
    // The owner frees the writer even when the assertion on opening returns early.
    const platform::Owned<archive> owner(archive_write_new());
    archive* writer = owner.get();
    if (path.endsWith(u".zip")) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        if (path.endsWith(u".gz") || path.endsWith(u".tgz"))
            archive_write_add_filter_gzip(writer);
    }
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const ArchiveEntry& item : entries) {
        const platform::Owned<archive_entry> entryOwner(archive_entry_new());
        archive_entry* entry = entryOwner.get();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        archive_entry_set_perm(entry, mode_t(item.mode));
        switch (item.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size belongs to the header and must be set before the header is written, as the
            // data that follows is measured by it.
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            break;
        case ArchiveEntry::HardLink:
            // A hard link is a regular file entry that names another path and carries no data of
            // its own.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.content.constData());
            break;
        case ArchiveEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        // Data may follow only after its own header, and only files have any.
        if (item.kind == ArchiveEntry::File && !item.content.isEmpty())
            archive_write_data(writer, item.content.constData(), size_t(item.content.size()));
    }
    // Closing writes out what is still buffered, so late write errors show up here.
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
}

QStringList treeOf(const QString& folder)
{
    QStringList paths;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths.append(QDir(folder).relativeFilePath(walk.next()));
    // The walk has no fixed order; sorting makes two listings comparable with ==.
    paths.sort();
    return paths;
}

} // namespace updatetest
