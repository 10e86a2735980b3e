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
    // Hands an http or https address with a host to the desktop's browser; any other address is
    // refused, so that nothing from outside can start a program or open a local file this way.
    static Status openURL(const QUrl& url);
    static bool isWebLink(const QUrl& url);
};

} // namespace platform
