/*
 * Computes the socket path from the environment, the bundle's identifier and its location without
 * creating anything, so processes that see the same runtime folder and bundle arrive at the same
 * string.
 */
#include "platform/core/ApplicationInstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only a folder of this user's that nobody else may enter: another user's folder could hold a socket
// that answers for our application.
bool isPrivateRuntimeFolder(const QString& path)
{
    // lstat() does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 covers
    // group and others: 0700 leaves 0 and passes, 0750 leaves 050 and fails.
    struct stat status {};
    return QFileInfo(path).isAbsolute() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

} // namespace

std::optional<QString> ApplicationInstance::socketPath(const Bundle& bundle)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !isPrivateRuntimeFolder(runtime))
        return std::nullopt;
    // Replacing other characters keeps the identifier a single path component: "org.example/app"
    // becomes "org.example_app".
    QString identifier = bundle.bundleIdentifier().value_or(QStringLiteral("bundle"));
    for (QChar& character : identifier)
        if (!character.isLetterOrNumber() && character != u'.' && character != u'-' && character != u'_')
            character = u'_';
    const QString canonical = QFileInfo(bundle.bundlePath()).canonicalFilePath();
    // canonicalFilePath() is empty when the path does not exist; the path as given is hashed then.
    const QByteArray digest =
        QCryptographicHash::hash(canonical.isEmpty() ? bundle.bundlePath().toUtf8() : canonical.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return runtime + u'/' + identifier + u'.' + QString::fromLatin1(digest) + QStringLiteral(".instance");
}

} // namespace platform
