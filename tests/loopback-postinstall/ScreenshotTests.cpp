// Renders the post-install program's prompts to PNG files for a look by eye; runs only when
// QMO_SCREENSHOT_DIR names the folder to write them to (tools/screenshots.sh).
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
    const auto save = [&](const platform::Alert& alert, const QString& name) {
        platform::AlertPanel panel(alert);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(panel.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    };
    save(AppDelegate::makeRestartAlert(), QStringLiteral("PostInstallRestartPrompt"));
    save(AppDelegate::makeMissingIncludeAlert(
             {QStringLiteral("/home/user/.config/pulse/default.pa"),
              QStringLiteral(".include /home/user/.config/pulse/default.pa.d")}),
         QStringLiteral("PostInstallMissingInclude"));
}
