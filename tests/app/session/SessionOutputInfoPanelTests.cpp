/*
 * Opens the output sheet on a shown window and compares what it displays and what it hands back
 * with the configuration it was given. The first two tests run once editable and once read-only.
 * The end of a sheet is taken from its completion, which may come after the click or the rejection
 * has returned, so the tests wait for it.
 */
#include "app/session/SessionOutputInfoPanel.h"
#include "tests/support/MainQueue.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using Output = SessionConfiguration::OutputChoice;
using Resolution = SessionConfiguration::VideoResolution;

// Camera and system audio have values too, though the tests do not touch them in the sheet, so a
// field lost on the way would show in the comparison.
SessionConfiguration configurationWith(Output output, Resolution resolution)
{
    SessionConfiguration configuration;
    configuration.output = output;
    configuration.resolution = resolution;
    configuration.cameraDeviceUID = QStringLiteral("usb-Qmo_Test_Camera_0000-video-index0");
    configuration.systemAudio = true;
    configuration.systemAudioInputGain = 0.5f;
    return configuration;
}

// Code -1 is neither OK's 1 nor Cancel's 0, and the empty configuration tells that no completion
// has come yet.
struct Ended {
    int code = -1;
    std::optional<SessionConfiguration> configuration;
};

TEST(SessionOutputInfoPanel, OpensOnTheConfigurationsChoicesAndEnablesThemOnlyWhenEditable)
{
    QWidget window;
    window.show();
    for (const bool editable : {true, false}) {
        SessionOutputInfoPanel panel;
        panel.beginSheet(&window, configurationWith(Output::proRes, Resolution::hd720), editable, {});
        EXPECT_EQ(panel.outputPopup()->count(), 2);
        EXPECT_EQ(panel.videoPopup()->count(), 4);
        // ProRes is the second output and 720 the last of four resolutions, hence the indexes 1
        // and 3.
        EXPECT_EQ(panel.outputPopup()->currentIndex(), 1);
        EXPECT_EQ(panel.videoPopup()->currentIndex(), 3);
        EXPECT_EQ(panel.outputPopup()->isEnabled(), editable);
        EXPECT_EQ(panel.videoPopup()->isEnabled(), editable);
        panel.endSheet(0);
    }
}

TEST(SessionOutputInfoPanel, OkHandsBackTheChosenValuesOnlyWhenEditable)
{
    QWidget window;
    window.show();
    const SessionConfiguration given = configurationWith(Output::standard, Resolution::automatic);
    for (const bool editable : {true, false}) {
        SessionOutputInfoPanel panel;
        Ended ended;
        panel.beginSheet(&window, given, editable, [&](int code, const SessionConfiguration& configuration) {
            ended = {code, configuration};
        });
        // Setting an index from code works on a disabled combo box too, so the read-only round
        // does change the popups and proves that their values are then ignored.
        panel.outputPopup()->setCurrentIndex(1);
        panel.videoPopup()->setCurrentIndex(2);
        panel.findChild<QPushButton*>("okButton")->click();
        ASSERT_TRUE(waitUntil([&] { return ended.configuration.has_value(); }));
        EXPECT_EQ(ended.code, 1);
        SessionConfiguration expected = given;
        if (editable) {
            expected.output = Output::proRes;
            expected.resolution = Resolution::hd1080;
        }
        EXPECT_EQ(*ended.configuration, expected) << "editable " << editable << "; the rest passes through";
    }
}

TEST(SessionOutputInfoPanel, CancelEndsWithItsOwnCode)
{
    QWidget window;
    window.show();
    SessionOutputInfoPanel panel;
    Ended ended;
    panel.beginSheet(&window, configurationWith(Output::proRes, Resolution::hd1440), true,
                     [&](int code, const SessionConfiguration& configuration) {
                         ended = {code, configuration};
                     });
    panel.reject();
    ASSERT_TRUE(waitUntil([&] { return ended.configuration.has_value(); }));
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.configuration->resolution, Resolution::hd1440);
}

} // namespace
