#pragma once

#include "app/systemaudio/LoopbackDriver.h"

// The loopback driver as the system-audio module knows it: the installed bundle at its usual place
// and the application bundle's own driver version, installer and uninstaller.
//
// Threads: main thread only.
class SystemAudioLoopbackDriver final : public LoopbackDriver {
public:
    int extensionInstallStatus() const override;
    std::optional<QString> versionOfExtension() const override;
    std::optional<QString> displayVersionOfExtension() const override;
    std::optional<QString> appVersionOfExtension() const override;
    // The launchers log and ignore a program that is missing, so these always report it opened.
    bool launchLoopbackInstaller() override;
    bool launchLoopbackUninstaller() override;
};
