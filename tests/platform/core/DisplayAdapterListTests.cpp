/*
 * Checks how DisplayAdapterList picks display controllers out of a sysfs tree and names them from
 * lists of PCI ids. The fixture builds a small imitation of that tree and writes the id list in a
 * second temporary directory, so the results don't depend on the machine's own hardware. Each test
 * adds its devices first and then constructs a list on the fake root, passing the id files to
 * search.
 */
#include "platform/core/DisplayAdapterList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Lines of the list's real shapes: comments, subsystem lines under a device, the same device number
// under another vendor, and the class section at the end.
const char* const kPciIds = "# a comment\n"
                            "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                            "\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
                            "\t\t3e9b 1234  Not a device line\n"
                            "# a comment inside a block\n"
                            "\t6981  Lexa XT [Radeon PRO WX 3200]\n"
                            "8086  Intel Corporation\n"
                            "\t3e9b  CoffeeLake-H GT2 [UHD Graphics 630]\n"
                            "\t67df  Not the AMD one\n"
                            "C 03  Display controller\n"
                            "\t00  VGA compatible controller\n";

class DisplayAdapterListTest : public testing::Test {
protected:
    // Adds one device folder with its attribute files and the link on the bus. An address can be
    // used once per test, because QFile::link refuses an existing name. Without videoMemory the
    // memory file is left out altogether.
    void addDevice(const QString& address, const QByteArray& deviceClass, const QByteArray& vendor,
                   const QByteArray& device, const QByteArray& videoMemory = {})
    {
        // As in sysfs, the bus lists links to the devices' folders.
        const QString folder = sysfs.filePath(QStringLiteral("devices/pci0000:00/") + address);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The link can't be created until its own parent folder exists.
        ASSERT_TRUE(QDir().mkpath(sysfs.filePath(QStringLiteral("bus/pci/devices"))));
        ASSERT_TRUE(QFile::link(folder, sysfs.filePath(QStringLiteral("bus/pci/devices/") + address)));
        write(folder + QStringLiteral("/class"), deviceClass + '\n');
        write(folder + QStringLiteral("/vendor"), vendor + '\n');
        write(folder + QStringLiteral("/device"), device + '\n');
        if (!videoMemory.isEmpty())
            write(folder + QStringLiteral("/mem_info_vram_total"), videoMemory + '\n');
    }

    // Expects the parent folder to exist already; contents are replaced if the file is there.
    static void write(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QString pciIds()
    {
        const QString path = lists.filePath(QStringLiteral("pci.ids"));
        write(path, kPciIds);
        return path;
    }

    QTemporaryDir sysfs;
    QTemporaryDir lists;
};

} // namespace

TEST_F(DisplayAdapterListTest, ReadsDisplayControllersInBusOrderNamedByTheIdList)
{
    // Added out of order on purpose: the results must come back by address, 00:02.0, 03:00.0, then
    // 04:00.0.
    addDevice(QStringLiteral("0000:03:00.0"), "0x030000", "0x1002", "0x67df", "8589934592");
    addDevice(QStringLiteral("0000:00:02.0"), "0x030000", "0x8086", "0x3e9b");
    addDevice(QStringLiteral("0000:00:1f.3"), "0x040300", "0x8086", "0xa348"); // sound, not display
    // Class 0x0302 counts as a display controller just like 0x0300. The unreadable memory size
    // costs only that value, not the adapter.
    addDevice(QStringLiteral("0000:04:00.0"), "0x030200", "0x1002", "0x6981", "not a number");

    // A list that doesn't exist is passed over and the next one is used.
    const QString missing = lists.filePath(QStringLiteral("missing.ids"));
    const QList<DisplayAdapterList::Adapter> adapters =
        DisplayAdapterList(sysfs.path(), {missing, pciIds()}).adapters();
    ASSERT_EQ(adapters.size(), 3);
    EXPECT_EQ(adapters[0].model, QStringLiteral("Intel Corporation CoffeeLake-H GT2 [UHD Graphics 630]"));
    EXPECT_EQ(adapters[0].videoMemoryBytes, std::nullopt);
    EXPECT_EQ(adapters[1].vendorId, 0x1002);
    // 67df also stands under 8086 in the list, so the name must be looked up within the vendor's
    // own block.
    EXPECT_EQ(adapters[1].deviceId, 0x67df);
    EXPECT_EQ(
        adapters[1].model,
        QStringLiteral(
            "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]"));
    EXPECT_EQ(adapters[1].videoMemoryBytes, 8589934592u);
    EXPECT_EQ(adapters[2].model,
              QStringLiteral("Advanced Micro Devices, Inc. [AMD/ATI] Lexa XT [Radeon PRO WX 3200]"));
    EXPECT_EQ(adapters[2].videoMemoryBytes, std::nullopt);
}

TEST_F(DisplayAdapterListTest, UnnamedAdaptersHaveTheirNumbers)
{
    addDevice(QStringLiteral("0000:00:02.0"), "0x030000", "0x8086", "0x0166"); // vendor listed, device not
    addDevice(QStringLiteral("0000:01:00.0"), "0x030000", "0x10de", "0x1c8d"); // vendor not listed

    // Both rounds expect the same text: a vendor name without a device name isn't used, and the
    // numbers keep four hex digits, as in 0166.
    for (const QStringList& idLists : {QStringList{pciIds()}, QStringList{}}) {
        const QList<DisplayAdapterList::Adapter> adapters =
            DisplayAdapterList(sysfs.path(), idLists).adapters();
        ASSERT_EQ(adapters.size(), 2);
        EXPECT_EQ(adapters[0].model, QStringLiteral("8086:0166"));
        EXPECT_EQ(adapters[1].model, QStringLiteral("10de:1c8d"));
    }
}

TEST_F(DisplayAdapterListTest, NoBusOrUnreadableDevicesGiveNoAdapters)
{
    // Nothing has been added yet, so the bus folder itself is absent.
    EXPECT_TRUE(DisplayAdapterList(sysfs.path(), {pciIds()}).adapters().isEmpty());
    // An empty class, a vendor that isn't a number and one too large for 16 bits each drop the
    // device. Cut to 16 bits, 0x18086 would pass for the listed 0x8086.
    addDevice(QStringLiteral("0000:00:02.0"), "", "0x8086", "0x3e9b");
    addDevice(QStringLiteral("0000:00:03.0"), "0x030000", "vendor", "0x3e9b");
    addDevice(QStringLiteral("0000:00:04.0"), "0x030000", "0x18086", "0x3e9b");
    EXPECT_TRUE(DisplayAdapterList(sysfs.path(), {pciIds()}).adapters().isEmpty());
}
