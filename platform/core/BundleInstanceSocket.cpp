/*
 * Derives a socket path from a bundle's location alone, in the runtime folder or, when that is
 * unset or not a folder, in the temporary directory.
 */
#include "platform/core/BundleInstanceSocket.h"

#include "platform/core/TemporaryDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace platform {

Result<QString> BundleInstanceSocket::path(const QString& bundlePath)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const Result<QString> temporary = TemporaryDirectory::path();
        if (!temporary)
            return temporary.error();
        folder = temporary.value();
    }
    // Resolving links gives one bundle reached by different paths the same hash; a path that does
    // not exist is only tidied.
    const QString canonical = QFileInfo(bundlePath).canonicalFilePath();
    // "bundle-" and 24 digits make 31 bytes; with the slash and the ending null, 75 remain for the
    // folder.
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? QDir::cleanPath(bundlePath) : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    // Short enough for a socket address (108 bytes) under any usual runtime folder.
    return QDir(folder).filePath(QStringLiteral("bundle-") + QString::fromLatin1(hash));
}

} // namespace platform
