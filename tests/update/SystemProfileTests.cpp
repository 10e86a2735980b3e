/*
 * Checks the system profile that goes with an update request, from three sides: graphics read from
 * a made-up sysfs tree, values read from the running machine, and a profile filled in by hand.
 * Most checks go through JSONDictionary, an ordered list of key and value texts, which keysOf
 * reduces to its keys. The machine test needs a running QGuiApplication with at least one screen.
 */
#include "update/ZQUpdateSystemProfile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Keeps the order of the entries, and a key that occurs twice would be listed twice.
QStringList keysOf(const QList<std::pair<QString, QString>>& dictionary)
{
    QStringList keys;
    for (const auto& entry : dictionary)
        keys.append(entry.first);
    return keys;
}

// A sysfs folder with display adapters given as (address, vendor, device, video memory in bytes).
void addDisplayAdapter(const QTemporaryDir& sysfs, const char* address, const char* vendor,
                       const char* device, const char* videoMemory)
{
    const QString folder = sysfs.filePath(QStringLiteral("bus/pci/devices/") + QLatin1String(address));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A null video memory leaves that file out altogether, which stands for an adapter that does
    // not report its memory.
    const std::pair<const char*, const char*> files[] = {
        {"class", "0x030000"}, {"vendor", vendor}, {"device", device}, {"mem_info_vram_total", videoMemory}};
    for (const auto& [name, contents] : files) {
        if (!contents)
            continue;
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The line break copies how sysfs ends its values, so the reader has to trim it.
        file.write(QByteArray(contents) + '\n');
    }
}

} // namespace

TEST(SystemProfile, GraphicsAreTheLastAdapterAndTheSumOfTheirMemory)
{
    QTemporaryDir sysfs;
    QTemporaryDir lists;
    QFile pciIds(lists.filePath(QStringLiteral("pci.ids")));
    ASSERT_TRUE(pciIds.open(QIODevice::WriteOnly));
    // The list holds one vendor and, on a tab-indented line below it, one device. Device 67df is
    // left out on purpose of the check: only the last adapter needs a name.
    pciIds.write("1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t6981  Lexa XT [Radeon PRO WX 3200]\n");
    pciIds.close();

    // The sysfs folder is still empty here, so this covers a machine without adapters: no type, no
    // GPUType key, and a memory of 0 rather than a missing value.
    const platform::DisplayAdapterList none(sysfs.path(), {pciIds.fileName()});
    const ZQUpdateSystemProfile withoutAdapters = ZQUpdateSystemProfile::systemProfile(none);
    EXPECT_EQ(withoutAdapters.GPUType(), std::nullopt);
    EXPECT_FALSE(keysOf(withoutAdapters.JSONDictionary()).contains(QStringLiteral("GPUType")));
    EXPECT_EQ(withoutAdapters.VRAM(), 0u);

    // This adapter has no memory file and must add nothing to the sum.
    addDisplayAdapter(sysfs, "0000:00:02.0", "0x8086", "0x3e9b", nullptr);
    addDisplayAdapter(sysfs, "0000:03:00.0", "0x1002", "0x67df", "1610612736");
    addDisplayAdapter(sysfs, "0000:04:00.0", "0x1002", "0x6981", "4294967296");
    const ZQUpdateSystemProfile profile =
        ZQUpdateSystemProfile::systemProfile(platform::DisplayAdapterList(sysfs.path(), {pciIds.fileName()}));
    EXPECT_EQ(profile.GPUType(),
              QStringLiteral("Advanced Micro Devices, Inc. [AMD/ATI] Lexa XT [Radeon PRO WX 3200]"));
    // The sum is in units of 1048576 bytes: 1610612736 gives 1536 and 4294967296 gives 4096, so
    // VRAM is 5632.
    EXPECT_EQ(profile.VRAM(), 1536u + 4096u);
    const QList<std::pair<QString, QString>> json = profile.JSONDictionary();
    EXPECT_TRUE(json.contains(std::pair{QStringLiteral("VRAM"), QStringLiteral("5632")}));
}

TEST(SystemProfile, DescribesThisMachineWithoutNamingIt)
{
    const ZQUpdateSystemProfile profile = ZQUpdateSystemProfile::systemProfile();
    const QList<std::pair<QString, QString>> json = profile.JSONDictionary();
    const QStringList always{"is64bit", "CPUCount",         "CPUSpeed",   "RAM",
                             "VRAM",    "numberOfDisplays", "resolutions"};
    for (const QString& key : always)
        EXPECT_TRUE(keysOf(json).contains(key)) << key.toStdString();

    const QList<QScreen*> screens = QGuiApplication::screens();
    EXPECT_EQ(profile.numberOfDisplays(), static_cast<quint64>(screens.size()));
    // Taking the front of an empty list is undefined, so a screen must exist by this point.
    const QRect first = screens.front()->geometry();
    // A screen of 1920 by 1080 at ratio 1 is expected as "{1920, 1080} (1.0)". Only the start is
    // compared, since further screens may follow.
    EXPECT_TRUE(profile.resolutions().startsWith(QStringLiteral("{%1, %2} (%3)")
                                                     .arg(first.width())
                                                     .arg(first.height())
                                                     .arg(screens.front()->devicePixelRatio(), 0, 'f', 1)));
    EXPECT_GE(profile.CPUCount(), 1u);
    EXPECT_GT(profile.RAM(), 0u);

    char hostName[256] = {};
    // The size is passed one short, so the last byte stays zero and the name is terminated even if
    // it is cut off.
    ASSERT_EQ(gethostname(hostName, sizeof hostName - 1), 0);
    const QString user = qEnvironmentVariable("USER");
    for (const auto& [key, value] : json) {
        EXPECT_NE(value, QString::fromLocal8Bit(hostName)) << key.toStdString();
        // An empty user name has to be let through, because every string contains the empty string
        // and the check would otherwise fail on each value.
        EXPECT_TRUE(user.isEmpty() || !value.contains(user)) << key.toStdString();
    }
}

TEST(SystemProfile, MissingValuesAreLeftOutAndNumbersAreText)
{
    ZQUpdateSystemProfile profile;
    profile.setOSVersion(QStringLiteral("12"));
    profile.setRAM(16384);
    profile.setIs64bit(true);
    // The lists are compared in order, so this also fixes the order of the keys. Unset numbers
    // appear as "0" and unset resolutions as an empty text, while an unset OSBuild, machineName or
    // language has no entry.
    const QList<std::pair<QString, QString>> expected{
        {"OSVersion", "12"}, {"is64bit", "1"}, {"CPUCount", "0"},         {"CPUSpeed", "0"},
        {"RAM", "16384"},    {"VRAM", "0"},    {"numberOfDisplays", "0"}, {"resolutions", ""}};
    EXPECT_EQ(profile.JSONDictionary(), expected);
    // Unlike the dictionary, the text form keeps missing values and writes them as "(null)".
    EXPECT_TRUE(
        profile.stringValue().startsWith(QStringLiteral("OSVersion = 12\nOSBuild = (null)\nmachineName = ")));
    EXPECT_TRUE(profile.stringValue().endsWith(QStringLiteral("resolutions = \nlanguage = (null)\n")));
}

TEST(SystemProfile, NamesProcessorFamilies)
{
    // An Intel text gives its family only when that is a known one, so Pentium ends as "Unknown".
    // For Apple the text after the maker's name is kept, "M2 Pro" here.
    const std::pair<const char*, const char*> cases[] = {
        {"Intel(R) Core(TM) i7-8559U CPU @ 2.70GHz", "i7"},
        {"Intel(R) Xeon(R) Processor @ 2.00GHz", "Xeon"},
        {"Intel(R) Pentium(R) CPU", "Unknown"},
        {"Apple M2 Pro", "M2 Pro"},
        {"AMD Ryzen 7 5800X", "Unknown"},
    };
    for (const auto& [text, family] : cases)
        EXPECT_EQ(ZQUpdateSystemProfile::CPUFamily(QString::fromUtf8(text)), QString::fromUtf8(family))
            << text;
    EXPECT_EQ(ZQUpdateSystemProfile::CPUFamily(std::nullopt), QStringLiteral("Unknown"));
}
