/*
 * Carries out desktop requests through Qt, a local socket or a new process, and reports each
 * outcome as a Status whose error holds a localized description. The requests share no state.
 * Opening an application first tries to reach a running instance and launches the executable only
 * when that fails.
 */
#include "platform/ui/Workspace.h"

#include "platform/core/ApplicationInstance.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/LocalSocket.h"
#include "platform/core/Localization.h"
#include "platform/core/Process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace platform {

Status Workspace::recycle(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // A URL that is not local is refused here with the same error as a missing file, before
    // anything touches the disk.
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
    // The check comes before the desktop sees the address, because openUrl() would also pass other
    // schemes to whatever program handles them.
    if (!isWebLink(url))
        return Error(CocoaErrorDomain, 262, {{LocalizedDescriptionKey, description}, {URLErrorKey, url}});
    if (!QDesktopServices::openUrl(url))
        return Error(CocoaErrorDomain, 4, {{LocalizedDescriptionKey, description}, {URLErrorKey, url}});
    return {};
}

Status Workspace::activateFileViewerSelecting(const QList<QUrl>& urls)
{
    // Only the first item counts; the others are neither checked nor shown.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return Error::fromErrno(EINVAL);
    // The item's parent is opened, not the item: for /home/docs/a.txt that is /home/docs.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(urls.first().toLocalFile()).absolutePath());
    if (!QDesktopServices::openUrl(folder))
        return Error(CocoaErrorDomain, 0,
                     {{LocalizedDescriptionKey, localized("The folder could not be shown.")},
                      {FilePathErrorKey, folder.toLocalFile()}});
    return {};
}

namespace {

// True only when the whole activation message was written. No socket path, no socket file, a
// failed connection or a failed write all give false, which makes openApplication() start a new
// process.
bool activateRunningInstance(const Bundle& bundle)
{
    const std::optional<QString> socketPath = ApplicationInstance::socketPath(bundle);
    // The file alone proves nothing, since a socket file can outlive its process; the connection
    // below decides.
    if (!socketPath || !QFileInfo::exists(*socketPath))
        return false;
    auto socket = LocalSocket::connectTo(*socketPath, 1000);
    return socket && socket.value().writeAll(ApplicationInstance::activationMessage(), 1000);
}

} // namespace

Status Workspace::openApplication(const QString& bundlePath)
{
    const Bundle bundle(bundlePath);
    // Tried before the executable is looked up, so a running instance can be activated even when
    // the bundle yields no executable path.
    if (activateRunningInstance(bundle))
        return {};
    const std::optional<QString> executable = bundle.executablePath();
    if (!executable)
        return Error::fromErrno(ENOENT, format(localized("The application \u201c%@\u201d cannot be opened."),
                                               QFileInfo(bundlePath).fileName()));
    Process process(*executable, {});
    return process.launch();
}

} // namespace platform
