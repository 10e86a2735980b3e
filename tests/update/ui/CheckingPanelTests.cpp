/*
 * Runs the checking panel in its modal loop and inspects it from inside, since runModal does not
 * return until the panel ends. Closing it during the check returns 1, and clicking the button
 * after the up-to-date message returns 0.
 */
#include "tests/support/MainQueue.h"
#include "update/ZQUpdateHost.h"
#include "update/ui/ZQUpdateCheckingPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(UpdateCheckingPanel, RunsUntilClosedOrCancelledAndNeverEndsTheProcess)
{
    std::unique_ptr<ZQUpdateCheckingPanel> panel(ZQUpdateCheckingPanel::updateCheckingPanel());
    // This has to be queued before runModal, and the callback must end the panel or the test would
    // block.
    QTimer::singleShot(0, panel.get(), [&] {
        EXPECT_TRUE(panel->isRunning());
        EXPECT_EQ(panel->titleField()->text(), "Checking for update\u2026");
        EXPECT_EQ(panel->button()->text(), "Cancel");
        EXPECT_TRUE(panel->messageField()->isHidden());
        EXPECT_TRUE(panel->progressIndicator()->isVisible());
        panel->close();
    });
    EXPECT_EQ(panel->runModal(), 1);
    EXPECT_FALSE(panel->isRunning());

    // The same panel runs a second time, so the first run must leave it reusable.
    QTimer::singleShot(0, panel.get(), [&] {
        panel->showUpToDate();
        EXPECT_EQ(panel->button()->text(), "OK");
        EXPECT_FALSE(panel->messageField()->isHidden());
        EXPECT_TRUE(panel->progressIndicator()->isHidden());
        EXPECT_EQ(panel->messageField()->text(),
                  "You are running the latest version of " + ZQUpdateHost::host().name() + ".");
        panel->button()->click();
    });
    EXPECT_EQ(panel->runModal(), 0);
    EXPECT_FALSE(panel->isRunning());
}
