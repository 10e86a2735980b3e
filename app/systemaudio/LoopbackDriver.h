#pragma once

#include <QString>
#include <optional>

// What the audio preferences need of the loopback driver: its state on disk and its two launchers.
// The application's adapter answers from the system-audio module; tests give a fake.
//
// Threads: main thread only.
class LoopbackDriver {
public:
    enum InstallStatus { missing = 0, installed = 1, notValidlySigned = 2 };

    virtual ~LoopbackDriver() = default;

    virtual int extensionInstallStatus() const = 0;
    // The installed driver's CFBundleVersion and CFBundleShortVersionString; none when unreadable.
    virtual std::optional<QString> versionOfExtension() const = 0;
    virtual std::optional<QString> displayVersionOfExtension() const = 0;
    // The driver version the application brings ("LoopbackVersion"); none when the bundle lacks it.
    virtual std::optional<QString> appVersionOfExtension() const = 0;
    // Each says whether the installer or uninstaller could be opened.
    virtual bool launchLoopbackInstaller() = 0;
    virtual bool launchLoopbackUninstaller() = 0;
};
