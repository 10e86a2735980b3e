#pragma once

#include "platform/core/Result.h"

#include <QString>

namespace platform {

// The user's private temporary folder: $XDG_CACHE_HOME/<bundle identifier>/tmp (the application name
// when the main bundle has no identifier), never the shared /tmp. Every call checks the folder, and
// subfolder() checks its subfolder as well, before handing out a path: each must be a real directory
// (not a symbolic link), owned by this user and closed to everybody else (mode 0700). A missing folder
// is made with that mode; one that fails a check is refused, never repaired.
//
// Threads: safe from any thread.
class TemporaryDirectory {
public:
    static Result<QString> path();
    static Result<QString> subfolder(const QString& name);

    // Makes the folder when it is missing (its parent must exist), then checks it as above.
    static Status ensurePrivateFolder(const QString& folder);
};

} // namespace platform
