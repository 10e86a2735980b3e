// Renders the post-install program's restart prompt to a PNG file for a look by eye; runs only when
// QMO_SCREENSHOT_DIR names the folder to write it to (tools/screenshots.sh).
#include "loopback-postinstall/AppDelegate.h"
#include "platform/ui/AlertPanel.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(Screenshots, PostInstallRestartPrompt)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::AlertPanel panel(AppDelegate::makeRestartAlert());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(panel.grab().save(QDir(folder).filePath(QStringLiteral("PostInstallRestartPrompt.png"))));
}
