/*
 * Builds, reads, writes and compares the list of a bundle's contents. scan() walks the folder on
 * disk and makes its entries through entryFor(), which hashes files and checks links; fromXml()
 * fills the same structure from a stored list through entryFromValue(), and toXml() writes it out.
 * compare() then sets a sealed list against a scanned one. Failures travel up as error values, so
 * a caller gets a whole list or none. The relative paths are the map keys, so both sources must
 * spell a path alike.
 */
#include "platform/security/CodeResources.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/security/CodeSignatureErrors.h"
#include "platform/security/OpenSslHandles.h"
#include "platform/security/SecurityLogging.h"

#include <QFile>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

const QString FilesKey = QStringLiteral("files");
const QString PathKey = QStringLiteral("path");
const QString TypeKey = QStringLiteral("type");
const QString ModeKey = QStringLiteral("mode");
const QString Sha256Key = QStringLiteral("sha256");
const QString TargetKey = QStringLiteral("target");

// Both directions use this table: toXml() writes the names and entryFromValue() matches them. at()
// throws for a missing key, so a new Kind needs its row here.
const std::map<CodeResources::Kind, QString> KindNames = {
    {CodeResources::Kind::File, QStringLiteral("file")},
    {CodeResources::Kind::Folder, QStringLiteral("folder")},
    {CodeResources::Kind::SymbolicLink, QStringLiteral("symlink")},
};

// Keeps the set-user-ID, set-group-ID, sticky and nine rwx bits and drops the file type: st_mode
// 0100644 becomes 0644.
constexpr uint PermissionBits = 07777;
constexpr qsizetype Sha256Size = 32;
// Far beyond the list of any bundle; what a download holds is read no further.
constexpr qsizetype MaximumListSize = 64 * 1024 * 1024;

Error modified(const QString& description, const QString& path)
{
    return CodeSignatureErrors::make(CodeSignatureErrors::modified, description, path);
}

Error badList(const QString& listPath, const QString& reason)
{
    return CodeSignatureErrors::make(
        CodeSignatureErrors::badFormat,
        format(QStringLiteral("The resource list %@ is not valid: %@."), listPath, reason), listPath);
}

Error readError(const QString& path, int errorNumber)
{
    return CodeSignatureErrors::make(CodeSignatureErrors::internal,
                                     format(QStringLiteral("%@ could not be read: %@."), path,
                                            QString::fromLocal8Bit(std::strerror(errorNumber))),
                                     path);
}

// Reads an open regular file to its end, handing each piece to a consumer.
template <typename Consumer>
Status readOpenFile(const QString& path, Consumer&& consume)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, and O_NONBLOCK
    // keeps a FIFO without a writer from blocking the open before its type is known. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return readError(path, errno);
    struct stat info {};
    // Asks the open descriptor rather than the path, so the type checked belongs to the very file
    // that is read, even if the path is replaced in between.
    if (::fstat(fd.get(), &info) != 0)
        return readError(path, errno);
    if (!S_ISREG(info.st_mode))
        return modified(format(QStringLiteral("%@ is not a regular file."), path), path);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return readError(path, errno);
        if (n == 0)
            return {};
        if (!consume(buffer, size_t(n)))
            return CodeSignatureErrors::make(CodeSignatureErrors::internal,
                                             format(QStringLiteral("%@ could not be read."), path), path);
    }
}

Result<QByteArray> sha256OfFile(const QString& path)
{
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr))
        return CodeSignatureErrors::make(CodeSignatureErrors::internal,
                                         QStringLiteral("SHA-256 is not available."), path);
    Status read = readOpenFile(path, [&](const char* data, size_t size) {
        return EVP_DigestUpdate(context.get(), data, size) == 1;
    });
    if (!read)
        return read.error();
    QByteArray digest(Sha256Size, Qt::Uninitialized);
    unsigned int size = 0;
    if (!EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &size))
        return CodeSignatureErrors::make(CodeSignatureErrors::internal, QStringLiteral("SHA-256 failed."),
                                         path);
    return digest;
}

QString textOf(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.generic_string()));
}

bool isInside(const fs::path& relative)
{
    // Expects a normalized path, where a ".." that cannot be resolved stands at the front:
    // a/../../b becomes ../b and is outside. Empty means that no relative path could be formed;
    // "." is the bundle itself and counts as inside.
    return !relative.empty() && *relative.begin() != "..";
}

// A link must name a place inside the bundle, both as written and as the file system resolves it.
Status checkLink(const fs::path& root, const fs::path& canonicalRoot, const fs::path& relative,
                 const fs::path& target, const QString& fullPath)
{
    const auto refuse = [&](const char* why) {
        return CodeSignatureErrors::make(
            CodeSignatureErrors::invalidSymlink,
            format(QStringLiteral("The symbolic link %@ %@."), fullPath, QString::fromLatin1(why)), fullPath);
    };
    if (target.empty() || target.is_absolute())
        return refuse("has an absolute or empty target");
    // Judges the text alone. For a link Contents/A/link, the target ../B gives Contents/B and
    // passes, while ../../../B gives ../B and is refused.
    if (!isInside((relative.parent_path() / target).lexically_normal()))
        return refuse("leads out of the bundle");
    std::error_code error;
    // The written form can look fine and still pass through another link, so the real location is
    // checked too. canonical() follows the links on the way and fails when something there does
    // not exist.
    const fs::path resolved = fs::canonical(root / relative, error);
    if (error)
        return refuse("leads nowhere");
    // Measured from the resolved root, because a link in a folder above the bundle would make root
    // and resolved start differently.
    const fs::path inside = resolved.lexically_relative(canonicalRoot);
    if (!isInside(inside))
        return refuse("leads out of the bundle");
    return {};
}

// The status must describe the item itself, not what a link points to, or the symlink case would
// not be reached. Fields that a kind does not use keep their defaults, which lets compare() check
// them without looking at the kind.
Result<CodeResources::Entry> entryFor(const fs::path& root, const fs::path& canonicalRoot,
                                      const fs::path& relative, const fs::file_status& status)
{
    const QString fullPath = textOf(root / relative);
    CodeResources::Entry entry;
    switch (status.type()) {
    case fs::file_type::regular: {
        Result<QByteArray> digest = sha256OfFile(fullPath);
        if (!digest)
            return digest.error();
        entry.kind = CodeResources::Kind::File;
        entry.sha256 = *digest;
        entry.mode = uint(status.permissions()) & PermissionBits;
        return entry;
    }
    case fs::file_type::directory:
        entry.kind = CodeResources::Kind::Folder;
        entry.mode = uint(status.permissions()) & PermissionBits;
        return entry;
    case fs::file_type::symlink: {
        std::error_code error;
        const fs::path target = fs::read_symlink(root / relative, error);
        if (error)
            return readError(fullPath, error.value());
        if (Status link = checkLink(root, canonicalRoot, relative, target, fullPath); !link)
            return link.error();
        entry.kind = CodeResources::Kind::SymbolicLink;
        entry.target = textOf(target);
        return entry;
    }
    default:
        return modified(format(QStringLiteral("%@ is not a file, a folder or a symbolic link."), fullPath),
                        fullPath);
    }
}

// A relative path in its one plain form: no empty, "." or ".." parts, and not in the signature folder.
bool isPlainPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    // split() keeps empty parts, so "a//b" and "a/" are refused as well.
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    const QString signature = CodeResources::signatureFolder();
    // The added slash limits the match to the folder's contents: Contents/_CodeSignature/x is
    // refused, Contents/_CodeSignatureX is not.
    return path != signature && !path.startsWith(signature + u'/');
}

bool hasType(const QVariant& value, QMetaType::Type type)
{
    // Compares the stored type exactly, without QVariant's conversions: the string "420" does not
    // pass as a number.
    return value.typeId() == type;
}

Result<std::pair<QString, CodeResources::Entry>> entryFromValue(const QVariant& value,
                                                                const QString& listPath)
{
    if (!hasType(value, QMetaType::QVariantMap))
        return badList(listPath, QStringLiteral("an entry is not a dictionary"));
    const QVariantMap map = value.toMap();
    const QVariant path = map.value(PathKey);
    const QVariant type = map.value(TypeKey);
    if (!hasType(path, QMetaType::QString) || !isPlainPath(path.toString()))
        return badList(listPath, QStringLiteral("an entry has no valid relative path"));
    const QString name = path.toString();
    CodeResources::Entry entry;
    QSet<QString> expectedKeys = {PathKey, TypeKey};
    if (type == KindNames.at(CodeResources::Kind::File)) {
        entry.kind = CodeResources::Kind::File;
        expectedKeys += {ModeKey, Sha256Key};
    } else if (type == KindNames.at(CodeResources::Kind::Folder)) {
        entry.kind = CodeResources::Kind::Folder;
        expectedKeys += ModeKey;
    } else if (type == KindNames.at(CodeResources::Kind::SymbolicLink)) {
        entry.kind = CodeResources::Kind::SymbolicLink;
        expectedKeys += TargetKey;
    } else {
        return badList(listPath, format(QStringLiteral("%@ has no valid type"), name));
    }
    const QStringList keys = map.keys();
    // Set equality refuses a missing key and an extra one alike. A file needs path, type, mode and
    // sha256; a folder with a sha256 is refused.
    if (QSet<QString>(keys.begin(), keys.end()) != expectedKeys)
        return badList(listPath, format(QStringLiteral("%@ has other keys than its type has"), name));
    if (expectedKeys.contains(ModeKey)) {
        const QVariant mode = map.value(ModeKey);
        // 07777 is 4095, so the number must lie between 0 and 4095; mode 0644 appears as 420.
        if (!hasType(mode, QMetaType::LongLong) || mode.toLongLong() < 0 ||
            mode.toLongLong() > PermissionBits)
            return badList(listPath, format(QStringLiteral("%@ has no valid mode"), name));
        entry.mode = uint(mode.toLongLong());
    }
    if (expectedKeys.contains(Sha256Key)) {
        const QVariant digest = map.value(Sha256Key);
        if (!hasType(digest, QMetaType::QByteArray) || digest.toByteArray().size() != Sha256Size)
            return badList(listPath, format(QStringLiteral("%@ has no valid SHA-256"), name));
        entry.sha256 = digest.toByteArray();
    }
    if (expectedKeys.contains(TargetKey)) {
        const QVariant target = map.value(TargetKey);
        if (!hasType(target, QMetaType::QString) || target.toString().isEmpty())
            return badList(listPath, format(QStringLiteral("%@ has no valid target"), name));
        entry.target = target.toString();
    }
    return std::make_pair(name, entry);
}

} // namespace

QString CodeResources::signatureFolder()
{
    return QStringLiteral("Contents/_CodeSignature");
}

Result<CodeResources> CodeResources::scan(const QString& bundlePath)
{
    const fs::path root(QFile::encodeName(bundlePath).toStdString());
    struct stat rootStatus {};
    if (::lstat(root.c_str(), &rootStatus) != 0)
        return readError(bundlePath, errno);
    // A link in the bundle's place would let whoever owns the link choose what it names later.
    if (!S_ISDIR(rootStatus.st_mode))
        return modified(format(QStringLiteral("%@ is not a folder."), bundlePath), bundlePath);
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error)
        return readError(bundlePath, error.value());
    CodeResources resources;
    resources.m_folderMode = uint(rootStatus.st_mode) & PermissionBits;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    // Without options the walk lists links to folders but does not enter them. A failed step sets
    // error and ends the loop, so the check after the loop must stay.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const fs::path relative = walk->path().lexically_relative(root);
        const QString name = textOf(relative);
        // Bytes that are not valid text decode with loss, and two different names could then share
        // one key. Encoding the name again and comparing shows such a loss.
        if (QFile::encodeName(name).toStdString() != relative.generic_string())
            return modified(format(QStringLiteral("A file name in %@ is not valid text."), bundlePath),
                            bundlePath);
        // The signature lies in this folder and cannot be part of the list it signs. Only this
        // exact relative path matches, so the same folder in a nested bundle is listed.
        if (name == signatureFolder()) {
            walk.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = walk->symlink_status(error);
        if (error)
            break;
        Result<Entry> entry = entryFor(root, canonicalRoot, relative, status);
        if (!entry)
            return entry.error();
        resources.m_entries.emplace(name, *entry);
    }
    // Reached after a failure to start the walk, to step on or to read a status; a partial list is
    // not returned.
    if (error)
        return readError(bundlePath, error.value());
    return resources;
}

Result<CodeResources> CodeResources::fromXml(const QByteArray& xml, const QString& listPath)
{
    Result<QVariant> root = PropertyList::fromXml(xml);
    if (!root)
        return badList(listPath, root.error().localizedDescription());
    // keys() returns the keys sorted, so this literal must stay in alphabetical order: files
    // before mode.
    if (!hasType(*root, QMetaType::QVariantMap) || root->toMap().keys() != QStringList{FilesKey, ModeKey} ||
        !hasType(root->toMap().value(FilesKey), QMetaType::QVariantList))
        return badList(listPath,
                       QStringLiteral("it is not a dictionary holding only a list of files and a mode"));
    const QVariant folderMode = root->toMap().value(ModeKey);
    if (!hasType(folderMode, QMetaType::LongLong) || folderMode.toLongLong() < 0 ||
        folderMode.toLongLong() > PermissionBits)
        return badList(listPath, QStringLiteral("the bundle's folder has no valid mode"));
    CodeResources resources;
    resources.m_folderMode = uint(folderMode.toLongLong());
    for (const QVariant& value : root->toMap().value(FilesKey).toList()) {
        Result<std::pair<QString, Entry>> entry = entryFromValue(value, listPath);
        if (!entry)
            return entry.error();
        // emplace() leaves an existing key alone and reports false, so a repeated path is seen
        // here.
        if (!resources.m_entries.emplace(entry->first, entry->second).second)
            return badList(listPath, format(QStringLiteral("%@ is listed twice"), entry->first));
    }
    return resources;
}

// Writes for each kind exactly the keys that entryFromValue() expects. The map is ordered, so
// equal lists yield their entries in the same order, whatever order the disk gave them in.
Result<QByteArray> CodeResources::toXml() const
{
    QVariantList files;
    for (const auto& [path, entry] : m_entries) {
        QVariantMap map{{PathKey, path}, {TypeKey, KindNames.at(entry.kind)}};
        if (entry.kind == Kind::SymbolicLink)
            map.insert(TargetKey, entry.target);
        else
            map.insert(ModeKey, qint64(entry.mode));
        if (entry.kind == Kind::File)
            map.insert(Sha256Key, entry.sha256);
        files.append(map);
    }
    return PropertyList::toXml(QVariantMap{{FilesKey, files}, {ModeKey, qint64(m_folderMode)}});
}

Status CodeResources::compare(const CodeResources& onDisk, const QString& bundlePath) const
{
    // Runs in two passes: the sealed entries are looked up on disk, which finds missing and
    // changed ones, then the disk's paths are looked up here, which finds added ones. The first
    // difference ends it, in path order within each pass.
    const auto fullPath = [&](const QString& path) { return bundlePath + u'/' + path; };
    if (onDisk.m_folderMode != m_folderMode)
        return modified(format(QStringLiteral("%@ has another mode."), bundlePath), bundlePath);
    for (const auto& [path, entry] : m_entries) {
        const auto found = onDisk.m_entries.find(path);
        if (found == onDisk.m_entries.end())
            return modified(format(QStringLiteral("%@ is missing."), fullPath(path)), fullPath(path));
        const Entry& actual = found->second;
        // A link's mode is 0 and a folder's digest is empty on both sides, so unused fields
        // compare equal.
        if (actual.kind != entry.kind || actual.target != entry.target || actual.sha256 != entry.sha256)
            return modified(format(QStringLiteral("%@ was changed."), fullPath(path)), fullPath(path));
        if (actual.mode != entry.mode)
            return modified(format(QStringLiteral("%@ has another mode."), fullPath(path)), fullPath(path));
    }
    for (const auto& [path, entry] : onDisk.m_entries) {
        // Only presence matters here, since paths in both lists were compared above. With a and b
        // sealed and a, b and c on disk, c is reported.
        if (!m_entries.contains(path))
            return modified(format(QStringLiteral("%@ was added."), fullPath(path)), fullPath(path));
    }
    return {};
}

// Collects the pieces in memory and checks the limit after each one. Exactly 67108864 bytes still
// pass; one more stops the read, with at most one 64 KiB piece held beyond the limit.
Result<QByteArray> CodeResources::readRegularFile(const QString& path)
{
    QByteArray bytes;
    Status read = readOpenFile(path, [&](const char* data, size_t size) {
        bytes.append(data, qsizetype(size));
        return bytes.size() <= MaximumListSize;
    });
    if (!read)
        return read.error();
    return bytes;
}

} // namespace platform
