#pragma once

#include "platform/core/Result.h"

#include <QString>

namespace platform {

// The user's Downloads folder, where a program leaves what it could not put in place itself for the
// user to take from there.
class DownloadsFolder {
public:
    // The folder, made when it is missing; an error when the desktop names none or it cannot be made.
    static Result<QString> path();

    // Moves an item into the folder as "<base name> <suffix>.<extension>" (a "/" in the suffix becomes
    // "_"), across file systems too, never over an item already there. Answers the item's new path.
    static Result<QString> moveInto(const QString& item, const QString& nameSuffix);
};

} // namespace platform
