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

Status Workspace::openURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return Error(
            CocoaErrorDomain, 262,
            {{LocalizedDescriptionKey,
              format(localized("The address \u201c%@\u201d cannot be opened."), url.toDisplayString())},
             {URLErrorKey, url}});
    if (!QDesktopServices::openUrl(url))
        return Error(
            CocoaErrorDomain, 262,
            {{LocalizedDescriptionKey,
              format(localized("The address \u201c%@\u201d cannot be opened."), url.toDisplayString())},
             {URLErrorKey, url}});
    return {};
}

} // namespace platform
