#pragma once

#include <QList>
#include <QString>

// What the play-through device panel lists and when its OK button is enabled, without widgets: "Off"
// (no device), a separator, then each device that can be the default output except the loopback
// device and devices whose unique id cannot be read, in the hardware's order.
//
// Threads: main thread only (it reads the audio hardware synchronously).
class PlaythroughDeviceSelectionModel {
public:
    struct Item {
        QString title;
        QString deviceUID; // empty for "Off" and the separator
        bool isSeparator = false;
    };

    static QList<Item> currentItems();
    // The index of the first item carrying the device, or -1.
    static int indexOfDevice(const QList<Item>& items, const QString& deviceUID);
    static bool isOKEnabled(int selectedIndex) { return selectedIndex >= 0; }
};
