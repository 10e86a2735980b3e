#pragma once

#include "app/systemaudio/SystemAudioOffer.h"

// The system-audio menu's offer as the system-audio module makes it: the loopback device as the audio
// hardware knows it, the module's install alert and the bundle's installer.
//
// Threads: main thread only.
class SystemAudioInstallOffer final : public SystemAudioOffer {
public:
    bool isDevicePresent() const override;
    platform::Alert makeInstallAlert() const override;
    void launchInstaller() override;
};
