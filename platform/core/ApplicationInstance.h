#pragma once

#include "platform/core/Bundle.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The one rule by which a bundle's running instance is found: the instance listens on a local socket
// whose path both the instance (to serve it) and an opener (to activate it) take from here. The path is
// "$XDG_RUNTIME_DIR/<bundle identifier>.<first 16 hex digits of the SHA-256 of the bundle's canonical
// path>.instance", so two copies of one application in different places are different instances. An
// opener that connects writes activationMessage(); the instance brings its windows to the front.
//
// Threads: any thread.
class ApplicationInstance {
public:
    // None without $XDG_RUNTIME_DIR, or when it is not a real folder of this user's with mode 0700 (then
    // every open starts a new process).
    static std::optional<QString> socketPath(const Bundle& bundle);
    static QByteArray activationMessage() { return QByteArrayLiteral("activate\n"); }
};

} // namespace platform
