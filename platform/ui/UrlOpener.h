#pragma once

#include "platform/core/Result.h"

#include <QUrl>

namespace platform {

// Opens web addresses in the user's browser. Callers hold the interface, so that tests can see what
// would have been opened.
//
// Threads: main thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    virtual Status openURL(const QUrl& url) = 0;

    // The one that hands http and https addresses to the desktop (Workspace::openURL).
    static UrlOpener& standard();
};

} // namespace platform
