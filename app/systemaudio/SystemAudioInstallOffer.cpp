/*
 * Answers by forwarding to the system-audio module without keeping state; presence is looked up by
 * the device's UID at each call, with 0 meaning no such device.
 */
#include "app/systemaudio/SystemAudioInstallOffer.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "recording/systemaudio/SystemAudio.h"

bool SystemAudioInstallOffer::isDevicePresent() const
{
    return audioDeviceForUID(QuillmoteIdentifiers::LoopbackDeviceUID) != 0;
}

platform::Alert SystemAudioInstallOffer::makeInstallAlert() const
{
    return SystemAudio::makeInstallLoopbackAlert();
}

void SystemAudioInstallOffer::launchInstaller()
{
    SystemAudio::launchLoopbackInstaller();
}
