#pragma once

#include "app/preferences/MonitorDeviceSource.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

// The audio pane's monitoring choice, without widgets: the menu's items (every output but the loopback
// device) with the one stored under "monitorMicrophoneAudioDeviceUID" selected, and storing a pick.
class AudioPreferences {
public:
    AudioPreferences(std::shared_ptr<platform::UserDefaults> defaults,
                     std::shared_ptr<MonitorDeviceSource> devices);

    struct Menu {
        QList<MonitorDeviceSource::Device> items;
        std::optional<qsizetype> selected; // none: the stored device is not among them
    };
    Menu monitorMenu() const;
    // A unique id stores it; none removes the key.
    void storeMonitorDevice(const std::optional<QString>& uniqueID);

private:
    std::shared_ptr<platform::UserDefaults> m_defaults;
    std::shared_ptr<MonitorDeviceSource> m_devices;
};
