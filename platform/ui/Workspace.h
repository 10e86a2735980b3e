#pragma once

#include "platform/core/Result.h"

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
};

} // namespace platform
