/*
 * Decides whether a bundle is signed and unchanged, and by which key. check() reads the signature
 * and the resource list, verifies the one over the other, and only then parses the list and
 * compares it with a fresh scan of the disk. Success carries the public key found in the signature
 * file. checkBundle() adds a log line for failures, and the other public functions build on it.
 */
#include "platform/security/CodeSignature.h"

#include "platform/core/Format.h"
#include "platform/security/CodeResources.h"
#include "platform/security/CodeSignatureErrors.h"
#include "platform/security/CodeSignatureFiles.h"
#include "platform/security/SecurityLogging.h"
#include "platform/security/SigningKey.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

Result<QByteArray> check(const QString& bundlePath)
{
    if (!QFileInfo(bundlePath).isDir() || QFileInfo(bundlePath).isSymLink())
        return CodeSignatureErrors::make(CodeSignatureErrors::notFound,
                                         format(QStringLiteral("There is no bundle at %@."), bundlePath),
                                         bundlePath);
    const CodeSignatureFiles files(bundlePath);
    if (Status folder = files.checkFolder(false); !folder)
        return folder.error();
    Result<QByteArray> signatureXml = CodeResources::readRegularFile(files.signaturePath());
    if (!signatureXml)
        return signatureXml.error();
    Result<std::pair<QByteArray, QByteArray>> signature =
        CodeSignatureFiles::readSignature(*signatureXml, files.signaturePath());
    if (!signature)
        return signature.error();
    // The list is read once, and the same bytes are verified and then parsed, so replacing the
    // file in between has no effect.
    Result<QByteArray> list = CodeResources::readRegularFile(files.resourcesPath());
    if (!list)
        return list.error();
    const auto& [publicKey, signatureBytes] = *signature;
    // Must come before fromXml(), so that only a list the key has signed is parsed.
    if (!SigningKey::verify(publicKey, *list, signatureBytes))
        return CodeSignatureErrors::make(
            CodeSignatureErrors::invalid,
            format(QStringLiteral("The signature of %@ does not verify."), bundlePath),
            files.signaturePath());
    Result<CodeResources> sealed = CodeResources::fromXml(*list, files.resourcesPath());
    if (!sealed)
        return sealed.error();
    Result<CodeResources> onDisk = CodeResources::scan(bundlePath);
    if (!onDisk)
        return onDisk.error();
    if (Status same = sealed->compare(*onDisk, bundlePath); !same)
        return same.error();
    return publicKey;
}

} // namespace

Result<QByteArray> CodeSignature::checkBundle(const QString& bundlePath)
{
    Result<QByteArray> key = check(bundlePath);
    if (!key)
        qCDebug(lcSecurity, "%s is not validly signed (%lld): %s", qPrintable(bundlePath), key.error().code(),
                qPrintable(key.error().localizedDescription()));
    return key;
}

// Finds the innermost bundle by going up from the path's folder until one holds a Contents folder.
// For a file /A/Contents/B/Contents/x it tries /A/Contents/B/Contents, then /A/Contents/B, and
// checks that one, not /A. A failed check there ends the search.
Result<QByteArray> CodeSignature::checkCodeAtPath(const QString& pathInsideBundle)
{
    const QFileInfo info(pathInsideBundle);
    if (info.exists()) {
        QDir folder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
        do {
            if (QFileInfo(folder.filePath(QStringLiteral("Contents"))).isDir())
                return checkBundle(folder.path());
        } while (folder.cdUp());
    }
    return CodeSignatureErrors::make(CodeSignatureErrors::notFound,
                                     format(QStringLiteral("No bundle holds %@."), pathInsideBundle),
                                     pathInsideBundle);
}

bool CodeSignature::haveSameSigner(const QString& bundleA, const QString& bundleB)
{
    const Result<QByteArray> a = checkBundle(bundleA);
    const Result<QByteArray> b = checkBundle(bundleB);
    // A bundle that fails its check has no signer, so two unsigned ones do not count as the same.
    return a && b && *a == *b;
}

} // namespace platform
