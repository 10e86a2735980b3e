#pragma once

#include "export/panels/ExportPanelViewController.h"
#include "export/panels/ExportSidebarAndSettingsViewController.h"
#include "platform/ui/PopUpButton.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace exporttest {

// An encoder that answers as the installed AAC encoder does, rates out of order included.
inline platform::Result<QList<int>> fixedEncoderRates(quint32)
{
    return QList<int>{48000, 7350, 8000, 11025, 16000, 22050, 32000, 44100, 96000};
}

inline ExportInput input1080p()
{
    ExportInput input;
    input.name = QStringLiteral("Talk");
    input.sourceFrameDuration = platform::MediaTime(100, 3000);
    input.sourcePixelDimensions = IntSize{1920, 1080};
    return input;
}

// The user's choice of the item with the tag, through the pop-up's own signal.
inline void choose(platform::PopUpButton& popup, int tag)
{
    const int index = popup.indexOfItemWithTag(tag);
    ASSERT_NE(index, -1) << "no item tagged " << tag << " in " << popup.objectName().toStdString();
    popup.setCurrentIndex(index);
    emit popup.activated(index);
}

inline std::optional<int> shownTag(const platform::PopUpButton& popup)
{
    return popup.selectedTag();
}

inline QList<int> tags(const platform::PopUpButton& popup)
{
    QList<int> all;
    for (int index = 0; index < popup.count(); ++index)
        all << popup.itemTag(index);
    return all;
}

// The sidebar with its panels on show in a window, on a 1920 x 1080 source at 30 fps.
struct ShownSidebar {
    ShownSidebar()
        : sidebar(fixedEncoderRates)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        sidebar.setExportInput(input1080p());
        sidebar.view()->resize(720, 480);
        sidebar.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.view()));
    }
    ExportSidebarAndSettingsViewController sidebar;
};

} // namespace exporttest
