#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <sys/types.h>

// The root helper's copy of a bundle out of a folder its user may change. The source is walked through
// open folders (openat, O_NOFOLLOW): every folder of it must be a real folder, links are copied as links
// and never followed, and anything but files, folders and links is refused, so a name swapped during
// the walk can only fail the copy. Everything written belongs to this process's user and has a fixed
// mode: the source's bits less group and other write, set-id and sticky bits (InstalledMode). Owners
// and modes are set on the copy's own descriptors, or with AT_SYMLINK_NOFOLLOW for links, never through
// a name the user could point elsewhere.
//
// Threads: any thread; the walk is synchronous.
class ZQUpdatePrivilegedCopy {
public:
    static constexpr mode_t InstalledMode = 0755;

    // Copies source to destination, which must not exist; its folder must.
    static platform::Status copyBundle(const QString& source, const QString& destination);
};
