/*
 * Checks how a host object derives its name, versions and system facts from an application bundle.
 * Small bundles are written into temporary folders with a chosen property list, or none, and the
 * host built on each is compared with expected values. The last checks use the shared host of the
 * running program.
 */
#include "platform/core/PropertyList.h"
#include "platform/core/SystemInfo.h"
#include "update/ZQUpdateHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An invalid QVariant means no Info.plist at all; other values are written as they are, even one
// that is not a dictionary. The caller's directory must outlive the returned bundle, whose files
// vanish with it.
platform::Bundle makeBundle(const QTemporaryDir& directory, const QString& name, const QVariant& info)
{
    const QString path = directory.filePath(name);
    QDir().mkpath(path + QStringLiteral("/Contents"));
    const bool written =
        !info.isValid() ||
        platform::PropertyList::writeFile(info, path + QStringLiteral("/Contents/Info.plist")).ok();
    EXPECT_TRUE(written);
    return platform::Bundle(path);
}

} // namespace

TEST(Host, NamesAndVersionsFallBackInTurn)
{
    QTemporaryDir directory;
    const QString display = QStringLiteral("CFBundleDisplayName"), name = QStringLiteral("CFBundleName");
    const QString build = QStringLiteral("CFBundleVersion"),
                  shortVersion = QStringLiteral("CFBundleShortVersionString");
    struct Case {
        QVariant info;
        QString name, version, displayVersion;
    };
    // The name falls back from display name to bundle name to the folder name, where only the last
    // suffix goes: "My.Tool.app" gives "My.Tool". The display version falls back to the build, and
    // both are empty without a usable dictionary.
    const Case cases[] = {
        {QVariantMap{{display, "Shown"}, {name, "Named"}, {build, "120"}, {shortVersion, "1.2"}}, "Shown",
         "120", "1.2"},
        {QVariantMap{{name, "Named"}, {build, "120"}}, "Named", "120", "120"},
        {QVariantMap{{build, "7"}}, "My.Tool", "7", "7"},
        {QVariantList{QStringLiteral("not a dictionary")}, "My.Tool", "", ""},
        {QVariant(), "My.Tool", "", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new folder per row, so the row without a property list cannot find the previous one.
        QTemporaryDir folder;
        const ZQUpdateHost host(makeBundle(folder, QStringLiteral("My.Tool.app"), c.info));
        EXPECT_EQ(host.name(), c.name) << index;
        EXPECT_EQ(host.version(), c.version) << index;
        EXPECT_EQ(host.displayVersion(), c.displayVersion) << index;
        ++index;
    }
}

TEST(Host, SystemVersionAndVolume)
{
    QTemporaryDir directory;
    ZQUpdateHost host(makeBundle(directory, QStringLiteral("App.app"), QVariantMap{}));
    const auto version = platform::SystemInfo::operatingSystemVersion();
    // Mirrors the host's own fallback: an unknown system version reads as 0.0.0.
    const QString expected =
        version ? QStringLiteral("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->patch)
                : QStringLiteral("0.0.0");
    EXPECT_EQ(host.systemVersionString(), expected);
    EXPECT_FALSE(host.isRunningOnReadOnlyVolume());
    EXPECT_FALSE(host.isRunningTranslocated());
    EXPECT_FALSE(host.isBackgroundApplication());
    host.setVersion(QStringLiteral("121"));
    EXPECT_EQ(host.version(), QStringLiteral("121"));

    EXPECT_TRUE(ZQUpdateHost(platform::Bundle(QStringLiteral("/usr/share"))).isRunningOnReadOnlyVolume());
    // Compares addresses: both calls must return the same object, not equal copies.
    EXPECT_EQ(&ZQUpdateHost::host(), &ZQUpdateHost::currentHost());
    EXPECT_EQ(ZQUpdateHost::host().bundle().bundlePath(), QCoreApplication::applicationDirPath());
}
