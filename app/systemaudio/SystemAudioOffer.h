#pragma once

#include "platform/ui/Alert.h"

// The loopback audio driver as the session window's system-audio menu meets it: whether its device is
// there, the alert that offers to install it and the installer.
//
// Threads: main thread only.
class SystemAudioOffer {
public:
    virtual ~SystemAudioOffer() = default;
    virtual bool isDevicePresent() const = 0;
    virtual platform::Alert makeInstallAlert() const = 0;
    virtual void launchInstaller() = 0;
};
