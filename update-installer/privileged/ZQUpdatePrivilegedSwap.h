#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <functional>

// What the root-owned helper does with an update, kept apart from its program so that it can be tested
// without rights. The installed bundle P must lie in a folder that only root may write (otherwise no
// rights are needed, and root would work on names another user can change); a bundle under /usr belongs
// to the package manager and is refused. The new bundle N, in the user's folder, is copied into a fresh
// staging folder beside P (mode 0700) through open folders, never following a link, owned by root with
// fixed modes (ZQUpdatePrivilegedCopy); N itself being a link fails. The copy, not N, is then checked:
// validly signed by the same signer as P, the same bundle identifier, a newer version. Only then is P
// renamed to its temporary name, the copy renamed to P, and the previous version removed; a failed
// rename puts the previous version back.
//
// Threads: one thread.
class ZQUpdatePrivilegedSwap {
public:
    using Log = std::function<void(const QString& text)>;
    // Checks of the destination's folder; the real helper requires root's ownership.
    using FolderCheck = std::function<platform::Status(const QString& folder)>;

    ZQUpdatePrivilegedSwap(Log log, FolderCheck folderCheck);

    platform::Status install(const QString& newAppPath, const QString& installedAppPath) const;

    // The folder and every folder above it root-owned and writable by root alone.
    static platform::Status checkRootOnlyFolder(const QString& folder);

private:
    platform::Status checkCopy(const QString& copyPath, const QString& installedAppPath) const;

    Log m_log;
    FolderCheck m_folderCheck;
};
