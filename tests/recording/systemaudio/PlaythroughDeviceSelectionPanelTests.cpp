/*
 * Drives the panel through its pop-up, its buttons and selectedDeviceUID(), against the sinks of
 * the test sound server. The first test reads the list and moves the selection about, the second
 * answers a modal run from a queued callback, and the last saves a picture when a folder is set.
 * Each test builds its own panels, so no selection carries over.
 */
#include "foundation/interfacekit/ZQHelpTipPopover.h"
#include "recording/systemaudio/PlaythroughDeviceSelectionPanel.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using qmotest::PulseTestServer;

namespace {

// Flattens the pop-up to text so that one comparison covers both content and order.
QStringList titles(const QComboBox& popup)
{
    QStringList result;
    for (int index = 0; index < popup.count(); ++index)
        result << (popup.itemData(index, Qt::AccessibleDescriptionRole).toString() == "separator"
                       ? QString("---")
                       : popup.itemText(index));
    return result;
}

} // namespace

TEST(PlaythroughDeviceSelectionPanel, ListsOffThenTheOutputDevicesWithoutTheLoopback)
{
    PlaythroughDeviceSelectionPanel panel;
    QComboBox& popup = *panel.audioDevicesPopup();
    EXPECT_EQ(titles(popup), (QStringList{"Off", "---", "Test Speakers", "Test Microphone Input"}));
    // "Off" carries no UID. The separator takes index 1, so the devices begin at 2.
    EXPECT_FALSE(popup.itemData(0).isValid());
    EXPECT_EQ(popup.itemData(2), PulseTestServer::SpeakersSink);

    // "Off" is selected at first: OK can be pressed and no device is chosen.
    EXPECT_EQ(popup.currentIndex(), 0);
    EXPECT_TRUE(panel.okButton()->isEnabled());
    EXPECT_EQ(panel.selectedDeviceUID(), "");

    struct Case {
        QString uid;
        int index;
    };
    // One panel goes through the cases in order, so an unknown UID follows a valid one: index 3
    // drops to -1, OK is disabled and the UID reads empty instead of keeping the earlier device.
    for (const Case& test :
         {Case{PulseTestServer::MicrophoneFeedSink, 3}, Case{"no-such-device", -1},
          Case{PulseTestServer::LoopbackSink, -1}, Case{PulseTestServer::SpeakersSink, 2}}) {
        panel.selectDevice(test.uid);
        EXPECT_EQ(popup.currentIndex(), test.index) << test.uid.toStdString();
        EXPECT_EQ(panel.okButton()->isEnabled(), test.index != -1);
        EXPECT_EQ(panel.selectedDeviceUID(), test.index == -1 ? QString() : test.uid);
    }
    // Choosing in the pop-up enables OK again.
    panel.selectDevice("no-such-device");
    // A change made in code emits currentIndexChanged but not activated, so the panel has to
    // follow the index itself.
    popup.setCurrentIndex(3);
    EXPECT_TRUE(panel.okButton()->isEnabled());
}

TEST(PlaythroughDeviceSelectionPanel, OKAnswersOneAndHelpShowsTheMessage)
{
    PlaythroughDeviceSelectionPanel panel;
    panel.setMessage("Pick a device.");
    QString shownMessage;
    // Queued before runModal(), which blocks: the callback runs inside the modal loop, and its
    // click on OK is what ends that loop.
    QTimer::singleShot(0, &panel, [&] {
        panel.helpButton()->click();
        // The tip is the popup on show.
        QWidget* frame = QApplication::activePopupWidget();
        if (frame && frame->isVisible() && frame->findChild<QLabel*>())
            shownMessage = frame->findChild<QLabel*>()->text();
        if (frame)
            frame->hide();
        panel.selectDevice(PulseTestServer::SpeakersSink);
        panel.okButton()->click();
    });
    EXPECT_EQ(panel.runModal(), PlaythroughDeviceSelectionPanel::OKResponse);
    EXPECT_EQ(panel.selectedDeviceUID(), PulseTestServer::SpeakersSink);
    EXPECT_EQ(shownMessage, "Pick a device.");

    // Not as a sheet.
    QWidget window;
    PlaythroughDeviceSelectionPanel sheet(&window);
    sheet.open();
    EXPECT_FALSE(sheet.isVisible());
}

TEST(Screenshots, PlaythroughDeviceSelectionPanel)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    PlaythroughDeviceSelectionPanel panel;
    panel.selectDevice(PulseTestServer::SpeakersSink);
    panel.show();
    // Lets queued layout and paint work finish before the picture is taken.
    drainMainQueue();
    EXPECT_TRUE(panel.grab().save(QDir(folder).filePath("PlaythroughDeviceSelectionPanel.png")));
}
