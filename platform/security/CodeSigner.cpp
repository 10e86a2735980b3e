/*
 * Signs a bundle in two phases: it checks, scans, serialises and signs in memory, then writes the
 * list, the signature and the modes. A refusal in the first phase comes before anything is
 * written. The signature covers the exact bytes of the list file, so the same bytes must be both
 * signed and written.
 */
#include "platform/security/CodeSigner.h"

#include "platform/core/Format.h"
#include "platform/security/CodeResources.h"
#include "platform/security/CodeSignatureErrors.h"
#include "platform/security/CodeSignatureFiles.h"
#include "platform/security/SecurityLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

// QSaveFile writes to a temporary file and replaces the target on commit(), so a failed or short
// write leaves the old file in place.
Status writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return CodeSignatureErrors::make(
        CodeSignatureErrors::internal,
        format(QStringLiteral("%@ could not be written: %@."), path, file.errorString()), path);
}

Status sign(const QString& bundlePath, const SigningKey& key)
{
    if (!QFileInfo(bundlePath).isDir())
        return CodeSignatureErrors::make(CodeSignatureErrors::notFound,
                                         format(QStringLiteral("There is no bundle at %@."), bundlePath),
                                         bundlePath);
    const CodeSignatureFiles files(bundlePath);
    // True because a first signing finds no folder yet, and an earlier signature is replaced and
    // given its modes below.
    if (Status folder = files.checkFolder(true); !folder)
        return folder;
    Result<CodeResources> resources = CodeResources::scan(bundlePath);
    if (!resources)
        return resources.error();
    Result<QByteArray> list = resources->toXml();
    if (!list)
        return list.error();
    Result<QByteArray> signature = key.sign(*list);
    if (!signature)
        return signature.error();
    if (!QDir().mkpath(files.folder()))
        return CodeSignatureErrors::make(CodeSignatureErrors::internal,
                                         format(QStringLiteral("%@ could not be made."), files.folder()),
                                         files.folder());
    if (Status written = writeFile(files.resourcesPath(), *list); !written)
        return written;
    if (Status written =
            writeFile(files.signaturePath(), CodeSignatureFiles::signatureXml(key.publicKey(), *signature));
        !written)
        return written;
    // Comes last because commit() puts new files in place and mkpath() obeys the umask: under 077
    // the folder starts as 0700, which checkFolder(false) refuses.
    return files.setModes();
}

} // namespace

Status CodeSigner::signBundle(const QString& bundlePath, const SigningKey& key)
{
    Status signedBundle = sign(bundlePath, key);
    if (!signedBundle)
        qCWarning(lcSecurity, "%s was not signed: %s", qPrintable(bundlePath),
                  qPrintable(signedBundle.error().localizedDescription()));
    return signedBundle;
}

} // namespace platform
