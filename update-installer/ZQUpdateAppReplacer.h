#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <chrono>
#include <functional>

// The installer's swap: N is checked first (validly signed by the signer of P, the same bundle
// identifier), then the installed bundle P is moved to its temporary name T, the new bundle N is
// copied to P and its download marks are cleared. A failed copy removes what it left at P and moves the
// previous version back, so the application is never missing from its place.
//
// Threads: one replacer is used from one thread at a time; the log and pause callbacks run on it.
class ZQUpdateAppReplacer {
public:
    using Log = std::function<void(const QString& text)>;
    using Pause = std::function<void(std::chrono::seconds)>;

    // The update framework's error domain, in which the installer and the root helper report too.
    static inline const QString ErrorDomain = QStringLiteral("ZQUpdater");

    ZQUpdateAppReplacer(Log log, Pause pause);

    // Errors are in the installer's form ("Could not install the application update.").
    platform::Status replaceApp(const QString& installedPath, const QString& newAppPath,
                                const QString& temporaryPath) const;

    // N validly signed by the signer of P, with P's bundle identifier; in the installer's form.
    static platform::Status checkUpdate(const QString& installedPath, const QString& newAppPath);

    // Copies a tree without following symbolic links (they are copied as links); set-id bits are dropped
    // and anything but files, folders and links is refused.
    static platform::Status copyTree(const QString& from, const QString& to);
    static void releaseFromQuarantine(const QString& path);
    static platform::Error installError(const QString& reason);

private:
    Log m_log;
    Pause m_pause;
};
