#include "platform/ui/Workspace.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

#include <QDesktopServices>
#include <QFile>
#include <cerrno>

namespace platform {

Status Workspace::recycle(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (!url.isLocalFile() || !QFile::exists(path))
        return Error::fromErrno(
            ENOENT, format(localized("\u201c%@\u201d cannot be moved to the trash."), url.fileName()));
    QFile file(path);
    if (!file.moveToTrash())
        return Error(CocoaErrorDomain, 513,
                     {{LocalizedDescriptionKey,
                       format(localized("\u201c%@\u201d cannot be moved to the trash."), url.fileName())},
                      {LocalizedFailureReasonErrorKey, file.errorString()},
                      {FilePathErrorKey, path}});
    return {};
}

bool Workspace::isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

Status Workspace::openURL(const QUrl& url)
{
    const QString description =
        format(localized("The address “%@” cannot be opened."), url.toDisplayString());
    if (!isWebLink(url))
        return Error(CocoaErrorDomain, 262, {{LocalizedDescriptionKey, description}, {URLErrorKey, url}});
    if (!QDesktopServices::openUrl(url))
        return Error(CocoaErrorDomain, 4, {{LocalizedDescriptionKey, description}, {URLErrorKey, url}});
    return {};
}

} // namespace platform
