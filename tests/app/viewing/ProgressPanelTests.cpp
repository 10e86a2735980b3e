/*
 * Runs the progress panel as a sheet on a plain window. The update callback runs inside
 * beginSheet() and again on a one-second timer, the end handler receives one code per sheet, and
 * the picture row follows whether a picture is set.
 */
#include "app/viewing/ProgressPanel.h"
#include "platform/ui/ModalResponse.h"
#include "tests/app/AppTestSupport.h"

#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

using namespace apptest;
using namespace platform;

// The first count is checked before events are processed, so it must come from beginSheet()
// itself; the second needs the timer.
TEST(ProgressPanel, UpdatesNowAndEverySecondOnlyWhileTheSheetIsUp)
{
    QWidget window;
    window.show();
    ProgressPanel panel;
    int updates = 0;
    QList<int> codes;
    panel.beginSheet(
        &window, [&](ProgressPanel&) { ++updates; }, [&](int code) { codes.append(code); });
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(panel.updateTimer().isActive());
    EXPECT_EQ(panel.updateTimer().interval(), 1000);
    ASSERT_TRUE(waitUntil([&] { return updates >= 2; }));

    panel.ok();
    panel.cancel(); // the sheet has ended already
    EXPECT_EQ(codes, QList<int>{ModalResponse::OK});
    EXPECT_FALSE(panel.updateTimer().isActive());

    // The same panel can be shown again after it ends, here without an update callback.
    panel.beginSheet(&window, nullptr, [&](int code) { codes.append(code); });
    panel.cancel();
    EXPECT_EQ(codes, (QList<int>{ModalResponse::OK, ModalResponse::Cancel}));
}

TEST(ProgressPanel, ShowsThePictureRowOnlyWithAPictureAndKeepsItsWidth)
{
    QWidget window;
    window.show();
    ProgressPanel panel;
    panel.beginSheet(&window, nullptr, nullptr);
    panel.update(nullptr);
    EXPECT_TRUE(panel.imageView()->parentWidget()->isHidden());
    EXPECT_EQ(panel.width(), 400);
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    panel.update([&](ProgressPanel& p) { p.imageView()->setPixmap(picture); });
    EXPECT_FALSE(panel.imageView()->parentWidget()->isHidden());
    EXPECT_EQ(panel.width(), 400);
    // The row adds height, so the panel must fit its contents again while its width stays 400.
    EXPECT_EQ(panel.height(), panel.theContentView()->sizeHint().height());
    panel.cancel();
}
