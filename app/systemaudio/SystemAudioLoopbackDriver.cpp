/*
 * Forwards each question to the matching static SystemAudio function and keeps no copy of the
 * answers, so a caller wanting a consistent picture must read them together.
 */
#include "app/systemaudio/SystemAudioLoopbackDriver.h"

#include "recording/systemaudio/SystemAudio.h"

int SystemAudioLoopbackDriver::extensionInstallStatus() const
{
    return SystemAudio::extensionInstallStatus();
}

std::optional<QString> SystemAudioLoopbackDriver::versionOfExtension() const
{
    return SystemAudio::versionOfExtension();
}

std::optional<QString> SystemAudioLoopbackDriver::displayVersionOfExtension() const
{
    return SystemAudio::displayVersionOfExtension();
}

std::optional<QString> SystemAudioLoopbackDriver::appVersionOfExtension() const
{
    return SystemAudio::appVersionOfExtension();
}

bool SystemAudioLoopbackDriver::launchLoopbackInstaller()
{
    SystemAudio::launchLoopbackInstaller();
    // True says only that the launch was requested, since no outcome is taken from the call.
    return true;
}

bool SystemAudioLoopbackDriver::launchLoopbackUninstaller()
{
    SystemAudio::launchLoopbackUninstaller();
    return true;
}
