/*
 * Builds the monitoring menu by matching the current output devices against the stored unique id,
 * and writes a pick back under the same key. Nothing is cached, so each call sees the present
 * devices and setting.
 */
#include "app/preferences/AudioPreferences.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/UserDefaults.h"

AudioPreferences::AudioPreferences(std::shared_ptr<platform::UserDefaults> defaults,
                                   std::shared_ptr<MonitorDeviceSource> devices)
    : m_defaults(std::move(defaults))
    , m_devices(std::move(devices))
{}

AudioPreferences::Menu AudioPreferences::monitorMenu() const
{
    Menu menu;
    const std::optional<QString> stored =
        m_defaults->string(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey);
    for (const auto& device : m_devices->outputDevices()) {
        if (device.uniqueID == QuillmoteIdentifiers::LoopbackDeviceUID)
            continue;
        // The size before the append is the index this device is about to get: with two items
        // already listed, it is 2.
        if (stored && device.uniqueID == *stored)
            menu.selected = menu.items.size();
        menu.items.append(device);
    }
    return menu;
}

void AudioPreferences::storeMonitorDevice(const std::optional<QString>& uniqueID)
{
    if (uniqueID)
        m_defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey, *uniqueID);
    else
        m_defaults->removeValue(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey);
}
