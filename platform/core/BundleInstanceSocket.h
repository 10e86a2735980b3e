#pragma once

#include "platform/core/Result.h"

#include <QString>

namespace platform {

// Where the running instance of an application bundle listens, so that "open an application bundle"
// activates a running one instead of starting a second: a local socket in the user's private runtime
// folder ($XDG_RUNTIME_DIR, else the private temporary folder), named after a hash of the bundle's
// canonical path. Two copies of the same application in different folders are different bundles.
//
// Threads: any thread.
class BundleInstanceSocket {
public:
    static Result<QString> path(const QString& bundlePath);
    // The message a later start sends, and the answer of the running instance.
    static constexpr const char* activateMessage = "activate\n";
    static constexpr const char* activatedAnswer = "activated\n";
};

} // namespace platform
