#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace platform {

// The machine's display adapters: the PCI devices of the display controller class that sysfs lists,
// in bus order. Reads their vendor and device numbers, names them through the system's PCI id list
// and gives their video memory where the driver tells it; nothing that identifies the machine.
// Any thread may call it.
class DisplayAdapterList {
public:
    struct Adapter {
        quint16 vendorId = 0;
        quint16 deviceId = 0;
        // "<vendor> <device>" as the PCI id list names them, or "vvvv:dddd" in hexadecimal when there
        // is no list or it does not name both.
        QString model;
        // None where the driver does not expose it.
        std::optional<quint64> videoMemoryBytes;
    };

    // Where distributions install the PCI id list; the first that exists is read.
    static QStringList systemPciIdLists();

    // `sysfsRoot` holds bus/pci/devices; tests point both at fixture folders.
    explicit DisplayAdapterList(const QString& sysfsRoot = QStringLiteral("/sys"),
                                const QStringList& pciIdLists = systemPciIdLists());

    QList<Adapter> adapters() const;

private:
    QString m_sysfsRoot;
    QStringList m_pciIdLists;
};

} // namespace platform
