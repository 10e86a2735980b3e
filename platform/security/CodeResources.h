#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <map>

namespace platform {

// The list of everything in a bundle that a code signature seals: every file, folder and symbolic link
// below the bundle's folder by its relative path ('/'-separated), files with their SHA-256 and mode,
// folders with their mode, symbolic links by their target, and the mode of the bundle's own folder. The
// bundle's own Contents/_CodeSignature folder is left out (its modes are fixed, CodeSignatureFiles); a
// bundle nested inside is sealed like any other files.
// Its serial form is an XML property list, read strictly: unknown or missing keys, a path that is
// absolute, has empty, "." or ".." parts, lies in the signature folder or comes twice are refused.
// A value; use from one thread at a time.
class CodeResources {
public:
    enum class Kind { File, Folder, SymbolicLink };
    struct Entry {
        Kind kind = Kind::File;
        uint mode = 0;     // permission bits (07777) of files and folders
        QByteArray sha256; // files
        QString target;    // symbolic links
        bool operator==(const Entry&) const = default;
    };

    // "Contents/_CodeSignature", relative to the bundle.
    static QString signatureFolder();

    // The bundle as it is on disk. Fails for a bundle path that is no real folder (a link to one is
    // not), a file that is neither a file, a folder nor a link, for a name that is not valid text, and
    // for a link that is absolute, leads out of the bundle or nowhere.
    static Result<CodeResources> scan(const QString& bundlePath);
    static Result<CodeResources> fromXml(const QByteArray& xml, const QString& listPath);
    Result<QByteArray> toXml() const;

    // The first difference of the bundle on disk from this list (a file changed, added or removed, a
    // mode or a link's target changed), as a CodeSignatureErrors::modified error.
    Status compare(const CodeResources& onDisk, const QString& bundlePath) const;

    const std::map<QString, Entry>& entries() const { return m_entries; }
    // The permission bits of the bundle's own folder.
    uint folderMode() const { return m_folderMode; }

    // The bytes of a regular file of at most 64 MiB, without following a symbolic link at the path.
    static Result<QByteArray> readRegularFile(const QString& path);

private:
    std::map<QString, Entry> m_entries;
    uint m_folderMode = 0;
};

} // namespace platform
