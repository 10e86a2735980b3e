#include "app/preferences/AudioPreferences.h"

#include "platform/core/UserDefaults.h"

const QString AudioPreferences::monitorDeviceKey = QStringLiteral("monitorMicrophoneAudioDeviceUID");
const QString AudioPreferences::loopbackDeviceUID = QStringLiteral("com.tobrenixgroup.quillmote.loopback");

AudioPreferences::AudioPreferences(std::shared_ptr<platform::UserDefaults> defaults,
                                   std::shared_ptr<MonitorDeviceSource> devices)
    : m_defaults(std::move(defaults))
    , m_devices(std::move(devices))
{}

AudioPreferences::Menu AudioPreferences::monitorMenu() const
{
    Menu menu;
    const std::optional<QString> stored = m_defaults->string(monitorDeviceKey);
    for (const auto& device : m_devices->outputDevices()) {
        if (device.uniqueID == loopbackDeviceUID)
            continue;
        if (stored && device.uniqueID == *stored)
            menu.selected = menu.items.size();
        menu.items.append(device);
    }
    return menu;
}

void AudioPreferences::storeMonitorDevice(const std::optional<QString>& uniqueID)
{
    if (uniqueID)
        m_defaults->setValue(monitorDeviceKey, *uniqueID);
    else
        m_defaults->removeValue(monitorDeviceKey);
}
