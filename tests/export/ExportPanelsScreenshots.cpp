// Renders the export panels to PNG files for a look by eye; runs only when QMO_SCREENSHOT_DIR names the
// folder to write them to (tools/screenshots.sh).
#include "ExportPanelsTestSupport.h"
#include "export/panels/ExportPanelWebAndDevices.h"
#include "ui_ExportPanelWebAndDevices.h"
#include "ui_ExportSidebarAndSettingsViewController.h"

#include <QDir>
#include <QPainter>

using namespace exporttest;

TEST(Screenshots, ExportPanels)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    ShownSidebar shown;
    ExportSidebarAndSettingsViewController& sidebar = shown.sidebar;
    sidebar.view()->setWindowTitle("Export");
    for (int row = 0; row < int(sidebar.panels().size()); ++row) {
        sidebar.ui()->sidebarTableView->setCurrentRow(row);
        QTest::qWait(50);
        EXPECT_TRUE(sidebar.view()->grab().save(
            QDir(folder).filePath("ExportSidebar-" + sidebar.panelAt(row).identifier() + ".png")));
    }
    sidebar.ui()->sidebarTableView->setCurrentRow(0);
    auto& web = static_cast<ExportPanelWebAndDevices&>(sidebar.panelAt(0));
    choose(*web.ui()->qualityPopup, 1);
    choose(*web.ui()->audioCodecPopup, 3);
    EXPECT_TRUE(sidebar.view()->grab().save(QDir(folder).filePath("ExportPanelWebAndDevices-Level-AAC.png")));
    choose(*web.ui()->dimensionsPopup, 0);
    ExportDimensionsPopoverRunner& runner = web.dimensionsHandler()->dimensionsPopoverRunner();
    ASSERT_TRUE(runner.popover().isShown());
    QTest::qWait(300);
    // The popover is a window of its own: the panel with it drawn over, where it stands.
    QPixmap picture = sidebar.view()->grab();
    {
        QPainter painter(&picture);
        const QPoint at = sidebar.view()->mapFromGlobal(runner.popover().frame()->pos());
        painter.drawPixmap(at, runner.popover().frame()->grab());
    }
    EXPECT_TRUE(picture.save(QDir(folder).filePath("ExportDimensionsPopover.png")));
    runner.popover().close();
}
