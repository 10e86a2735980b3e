#pragma once

#include "platform/core/Result.h"
#include "update/ZQUpdateExport.h"

#include <QString>

// Copies an application bundle into a folder that only an administrator may write, after one
// password prompt, through a fixed helper that takes the two paths as arguments. The copy is owned
// by root, writable by nobody else, and goes to a sibling name first, so a failure never leaves the
// destination empty.
//
// Threads: called on the global queue (never the main thread, whose windows keep painting), one copy at
// a time; copy() blocks until the helper has ended.
class ZQUPDATE_EXPORT ZQUpdateAuthorizedCopier {
public:
    virtual ~ZQUpdateAuthorizedCopier() = default;

    // A cancelled prompt is an error too.
    virtual platform::Status copy(const QString& sourceBundle, const QString& destinationBundle) = 0;

    static ZQUpdateAuthorizedCopier& standard();
};
