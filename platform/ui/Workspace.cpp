#include "platform/ui/Workspace.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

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

} // namespace platform
