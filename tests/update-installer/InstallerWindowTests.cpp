/*
 * Checks the installer window's title and status text before and after it receives a host name,
 * and saves a picture of the window when an environment variable names a folder; without one that
 * test is skipped.
 */
#include "update-installer/ZQUpdateInstallerWindow.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(InstallerWindow, NamesTheApplicationItInstalls)
{
    ZQUpdateInstallerWindow window;
    EXPECT_EQ(window.statusText(), QStringLiteral("Installing Update\u2026"));
    // The name contains tags, and both texts must give them back unchanged, neither stripped nor
    // escaped.
    window.setHostApplicationName(QStringLiteral("Quillmote <b>Orvanta</b>"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmote <b>Orvanta</b> Updater"));
    EXPECT_EQ(window.statusText(), QStringLiteral("Installing Quillmote <b>Orvanta</b> Update\u2026"));
}

TEST(Screenshots, InstallerWindow)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    ZQUpdateInstallerWindow window;
    window.setHostApplicationName(QStringLiteral("Quillmote Orvanta"));
    window.setApplicationIcon(QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/ZQUpdateInstallerWindow.png")));
}
