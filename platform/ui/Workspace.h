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
    // Opens a web page in the user's browser. Only http and https addresses are opened: any other
    // scheme could start a program of the desktop's choosing, so it is refused.
    static Status openURL(const QUrl& url);
    // Opens the folder that holds the first item in the file viewer.
    static Status activateFileViewerSelecting(const QList<QUrl>& urls);
    // Activates the bundle's running instance (its ApplicationInstance socket), or else starts its
    // executable as a new process with this process's environment.
    static Status openApplication(const QString& bundlePath);
};

} // namespace platform
