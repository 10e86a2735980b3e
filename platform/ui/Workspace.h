#pragma once

#include "platform/core/Result.h"

#include <QList>
#include <QUrl>

namespace platform {

// The desktop's shared services for files.
//
// Threads: any thread.
class Workspace {
public:
    // Moves the file or folder into the desktop's trash, where the user can get it back.
    static Status recycle(const QUrl& url);
    // Hands an http or https address with a host to the desktop's browser; any other address is
    // refused, so that nothing from outside can start a program or open a local file this way.
    static Status openURL(const QUrl& url);
    static bool isWebLink(const QUrl& url);
    // Opens the folder that holds the first item in the file viewer.
    static Status activateFileViewerSelecting(const QList<QUrl>& urls);
    // Activates the bundle's running instance (its ApplicationInstance socket), or else starts its
    // executable as a new process with this process's environment.
    static Status openApplication(const QString& bundlePath);
};

} // namespace platform
