#pragma once

#include <QList>
#include <QString>
#include <memory>

// The devices that can be the default output, in the sound server's order, as the monitoring menu
// lists them. standard() asks the sound server; tests give their own list.
//
// Threads: main thread only.
class MonitorDeviceSource {
public:
    struct Device {
        QString uniqueID;
        QString name;
    };

    virtual ~MonitorDeviceSource() = default;
    virtual QList<Device> outputDevices() = 0;

    static std::shared_ptr<MonitorDeviceSource> standard();
};
