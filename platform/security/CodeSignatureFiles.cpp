/*
 * Finds and checks the signature folder of a bundle, and turns the signature file's two values
 * into XML and back. checkFolder() has two uses: before signing, with mayBeMissing true, it
 * accepts absent items and other modes; for a signed bundle it demands both exactly. setModes()
 * gives the modes that the strict use compares against. signatureXml() and readSignature() share
 * their key names and are each other's inverse; neither does any cryptography.
 */
#include "platform/security/CodeSignatureFiles.h"

#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/security/CodeResources.h"
#include "platform/security/CodeSignatureErrors.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <sys/stat.h>

namespace platform {

namespace {

// These names are part of a signed bundle's stored form: after a change here, readSignature() or
// checkFolder() would refuse bundles signed before.
const QString PublicKeyKey = QStringLiteral("publicKey");
const QString SignatureKey = QStringLiteral("signature");
const QString ResourcesName = QStringLiteral("CodeResources");
const QString SignatureName = QStringLiteral("CodeSignature");

enum class Kind { Missing, Folder, File, Other };

// Uses lstat, so a symbolic link counts as Other even when it points to a folder or file. A
// failing lstat, whatever its errno, gives Missing and leaves *mode untouched.
Kind kindOf(const QString& path, uint* mode = nullptr)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::Missing;
    // Drops the file type but keeps setuid, setgid and sticky: a folder's 042755 becomes 02755,
    // which is not FolderMode.
    if (mode)
        *mode = uint(info.st_mode) & 07777;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    return Kind::Other;
}

Error make(CodeSignatureErrors::Code code, const char* sentence, const QString& path)
{
    return CodeSignatureErrors::make(code, format(QString::fromLatin1(sentence), path), path);
}

} // namespace

CodeSignatureFiles::CodeSignatureFiles(const QString& bundlePath)
    : m_bundlePath(bundlePath)
{}

QString CodeSignatureFiles::folder() const
{
    return m_bundlePath + u'/' + CodeResources::signatureFolder();
}

QString CodeSignatureFiles::resourcesPath() const
{
    return folder() + u'/' + ResourcesName;
}

QString CodeSignatureFiles::signaturePath() const
{
    return folder() + u'/' + SignatureName;
}

Status CodeSignatureFiles::checkFolder(bool mayBeMissing) const
{
    // Contents is examined first because lstat follows links in the leading parts of a path: were
    // Contents a link, the tests below would look at files elsewhere.
    const QString contents = m_bundlePath + QStringLiteral("/Contents");
    switch (kindOf(contents)) {
    case Kind::Folder:
        break;
    case Kind::Missing:
        return make(CodeSignatureErrors::notFound, "%@ is not a bundle: it has no Contents folder.",
                    m_bundlePath);
    default:
        return make(CodeSignatureErrors::modified, "%@ is not a folder.", contents);
    }
    uint folderMode = 0;
    switch (kindOf(folder(), &folderMode)) {
    case Kind::Folder:
        if (!mayBeMissing && folderMode != FolderMode)
            return make(CodeSignatureErrors::modified, "The signature folder %@ has another mode.", folder());
        break;
    case Kind::Missing:
        if (mayBeMissing)
            return {};
        return make(CodeSignatureErrors::unsigned_, "%@ is not signed.", m_bundlePath);
    default:
        return make(CodeSignatureErrors::modified, "The signature folder %@ is not a folder.", folder());
    }
    // Without Hidden and System, dot files, sockets or broken links in the folder would go
    // unlisted and so unnoticed.
    const QStringList names =
        QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name != ResourcesName && name != SignatureName)
            return make(CodeSignatureErrors::modified, "%@ holds something else than its signature.",
                        folder());
    }
    for (const QString& path : {resourcesPath(), signaturePath()}) {
        uint mode = 0;
        const Kind kind = kindOf(path, &mode);
        if (kind == Kind::Missing && !mayBeMissing)
            return make(CodeSignatureErrors::unsigned_, "%@ is missing.", path);
        if (kind != Kind::Missing && kind != Kind::File)
            return make(CodeSignatureErrors::modified, "%@ is not a regular file.", path);
        // A missing file gets this far only when mayBeMissing is true, so a mode compared here
        // came from a real file, not from the initial 0.
        if (!mayBeMissing && mode != FileMode)
            return make(CodeSignatureErrors::modified, "%@ has another mode.", path);
    }
    return {};
}

Status CodeSignatureFiles::setModes() const
{
    // chmod sets the exact bits whatever the umask, and needs the folder and both files to exist
    // already.
    const std::pair<QString, uint> items[] = {
        {folder(), FolderMode}, {resourcesPath(), FileMode}, {signaturePath(), FileMode}};
    for (const auto& [path, mode] : items)
        if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
            return make(CodeSignatureErrors::internal, "%@ could not be given its mode.", path);
    return {};
}

QByteArray CodeSignatureFiles::signatureXml(const QByteArray& publicKey, const QByteArray& signature)
{
    // Two data values always have a property-list form.
    return PropertyList::toXml(QVariantMap{{PublicKeyKey, publicKey}, {SignatureKey, signature}}).value();
}

Result<std::pair<QByteArray, QByteArray>> CodeSignatureFiles::readSignature(const QByteArray& xml,
                                                                            const QString& path)
{
    const Error bad = make(CodeSignatureErrors::badFormat, "The signature file %@ is not valid.", path);
    Result<QVariant> root = PropertyList::fromXml(xml);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return bad;
    const QVariantMap map = root->toMap();
    const QVariant publicKey = map.value(PublicKeyKey);
    const QVariant signature = map.value(SignatureKey);
    // An absent key yields an invalid QVariant, which fails the type test; the size of 2 refuses
    // extra keys beside the right ones. The lengths are those SigningKey::verify() requires.
    if (map.size() != 2 || publicKey.typeId() != QMetaType::QByteArray ||
        signature.typeId() != QMetaType::QByteArray || publicKey.toByteArray().size() != 32 ||
        signature.toByteArray().size() != 64)
        return bad;
    return std::make_pair(publicKey.toByteArray(), signature.toByteArray());
}

} // namespace platform
