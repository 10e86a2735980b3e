#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Where a bundle keeps its signature, and the strict form of the signature file: an XML property list
// with exactly the raw Ed25519 public key ("publicKey", 32 bytes) and the signature ("signature",
// 64 bytes). The signature folder of a signed bundle is a real folder of mode FolderMode holding these
// two regular files of mode FileMode and nothing else; the list cannot seal its own folder, so its modes
// are fixed instead. A value; use from one thread at a time.
class CodeSignatureFiles {
public:
    static constexpr uint FolderMode = 0755;
    static constexpr uint FileMode = 0644;

    explicit CodeSignatureFiles(const QString& bundlePath);

    QString folder() const;
    QString resourcesPath() const;
    QString signaturePath() const;

    // Fails when Contents is missing or a link, when the signature folder is a link or no folder, or holds
    // anything but the two files as regular files. A missing folder or file is unsigned_ unless
    // mayBeMissing, in which case only what is there is checked, and not their modes (signing sets them).
    Status checkFolder(bool mayBeMissing) const;

    // Gives the folder and the two files their fixed modes.
    Status setModes() const;

    static QByteArray signatureXml(const QByteArray& publicKey, const QByteArray& signature);
    // The public key and the signature, or a badFormat error.
    static Result<std::pair<QByteArray, QByteArray>> readSignature(const QByteArray& xml,
                                                                   const QString& path);

private:
    QString m_bundlePath;
};

} // namespace platform
