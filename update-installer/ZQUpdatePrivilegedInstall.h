#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class PrivilegedRunner;
}

// The installer's road into a folder that only root may write: the root-owned helper is run through
// the privileged runner (the password prompt shows meanwhile) with the new bundle and the installed
// one, and does the swap itself; its log entries go to the installer's log, and a refused or cancelled
// authentication, or the helper's refusal, is the install error with the reason.
//
// Threads: install() blocks the calling thread (not the main one) until the helper has ended; the log
// callback runs on it.
class ZQUpdatePrivilegedInstall {
public:
    using Log = std::function<void(const QString& text)>;

    ZQUpdatePrivilegedInstall(std::shared_ptr<platform::PrivilegedRunner> runner, Log log);

    enum class Outcome {
        installed,
        // Root's part never began (no helper, the authentication refused or cancelled): the update is
        // as it was, for the user to install by hand.
        notAuthorized,
        // The helper refused the update or failed part-way.
        refused,
    };
    struct Ended {
        Outcome outcome = Outcome::installed;
        // In the installer's form ("Could not install the application update.").
        std::optional<platform::Error> error;
    };

    Ended install(const QString& newAppPath, const QString& installedAppPath) const;

    // The installed bundle, or the folder that holds it, is not this user's to write.
    static bool isNeeded(const QString& installedAppPath);

private:
    std::shared_ptr<platform::PrivilegedRunner> m_runner;
    Log m_log;
};
