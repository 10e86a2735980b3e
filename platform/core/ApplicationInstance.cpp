#include "platform/core/ApplicationInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace platform {

std::optional<QString> ApplicationInstance::socketPath(const Bundle& bundle)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isAbsolute())
        return std::nullopt;
    QString identifier = bundle.bundleIdentifier().value_or(QStringLiteral("bundle"));
    for (QChar& character : identifier)
        if (!character.isLetterOrNumber() && character != u'.' && character != u'-' && character != u'_')
            character = u'_';
    const QString canonical = QFileInfo(bundle.bundlePath()).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(canonical.isEmpty() ? bundle.bundlePath().toUtf8() : canonical.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return runtime + u'/' + identifier + u'.' + QString::fromLatin1(digest) + QStringLiteral(".instance");
}

} // namespace platform
