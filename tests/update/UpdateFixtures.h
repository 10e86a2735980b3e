#pragma once

#include "platform/security/SigningKey.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Bundles and archives for the update tests, made at run time.
namespace updatetest {

inline const QString BundleIdentifier = QStringLiteral("com.tobrenix.updatetest");
inline const QString BundleName = QStringLiteral("Quill Test.app");

// A bundle "<folder>/Quill Test.app" of a version, whose executable is a shell script that, when run,
// writes "relaunched-<version>" into the folder that holds the bundle. Signed when a key is given.
QString makeBundle(const QString& folder, const QString& version, const platform::SigningKey* key);

struct ArchiveEntry {
    enum Kind { File, Folder, Symlink, HardLink, Fifo };
    QString path;
    Kind kind = File;
    QByteArray content; // a file's bytes, or a link's target
    int mode = 0644;
};

// The entries of a folder's tree (paths relative to the folder's parent, so the folder is their root).
QList<ArchiveEntry> entriesOf(const QString& folder);
// Writes a zip (".zip") or a gzip'd tar (".tar.gz", ".tgz") or a plain tar with libarchive.
void writeArchive(const QString& path, const QList<ArchiveEntry>& entries);

// Every path under a folder (relative), for telling what a test's code wrote.
QStringList treeOf(const QString& folder);

} // namespace updatetest
