/*
 * Makes choices in the device menus and checks what they leave in a fake session's configuration.
 * A choice of device passes through SessionDeviceMenus as a configuration change, while a gain
 * slider changes the volume alone and reports through the callback that counts volumeChanges.
 * Where the system audio driver is absent, an install sheet comes in between, and the test answers
 * it by hand.
 */
#include "app/session/SessionDeviceMenus.h"
#include "platform/ui/ModalResponse.h"
#include "tests/app/session/SessionTestFakes.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using platform::ModalResponse;
using Entry = SessionDeviceMenus::MenuEntry;

namespace {

class SessionDeviceMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        SessionConfiguration configuration;
        configuration.cameraDeviceUID = QStringLiteral("cam-1");
        configuration.audioDeviceConfigs = {{QStringLiteral("mic-1"), 0.5f}};
        session.setConfiguration(configuration);
    }

    ManualHostClock clock;
    FakeSession session{clock};
    FakeView view;
    QueuedAlerts alerts;
    FakeSystemAudioOffer loopback;
    int volumeChanges = 0;
    // Declared last because it holds pointers to the fakes above: it is built after them and
    // destroyed before them.
    SessionDeviceMenus menus{{&session, &view, &alerts, &loopback, [this] { ++volumeChanges; }}};
};

TEST_F(SessionDeviceMenusTest, DeviceMenusAndWhatChoosingChanges)
{
    // Three devices give two rows, since the loopback device is left out, and a slider follows the
    // row of the chosen microphone alone.
    const QList<SessionDeviceMenus::CaptureDeviceItem> microphones{
        {"mic-1", "Mic One"}, {"com.tobrenixgroup.quillmote.loopback", "Loopback"}, {"mic-2", "Mic Two"}};
    auto menu = menus.microphonesMenu(microphones);
    ASSERT_EQ(menu.size(), 5); // header, separator, Mic One, its slider, Mic Two
    EXPECT_EQ(menu[0].title, "Microphones");
    EXPECT_TRUE(menu[2].checked);
    EXPECT_EQ(menu[3].kind, Entry::Kind::slider);
    EXPECT_FLOAT_EQ(menu[3].sliderValue, 0.5f);
    EXPECT_EQ(menu[4].title, "Mic Two");

    // A new choice replaces the old microphone and starts at full volume, not at the 0.5 of mic-1.
    // Choosing the same one again takes it out.
    menus.selectedMicrophone(QStringLiteral("mic-2"));
    EXPECT_EQ(session.configuration()->audioDeviceConfigs,
              (QList<SessionConfiguration::AudioDeviceConfig>{{"mic-2", 1.0f}}));
    menus.selectedMicrophone(QStringLiteral("mic-2"));
    EXPECT_TRUE(session.configuration()->audioDeviceConfigs.isEmpty());
    const int changes = session.configurationChanges;
    menus.selectedMicrophone(QVariant(42)); // not a unique id
    menus.changedMicGain(3, 0.2f);          // no such entry
    EXPECT_EQ(session.configurationChanges, changes);
    EXPECT_EQ(volumeChanges, 0);

    menus.selectedCamera(QStringLiteral("cam-1"));
    EXPECT_FALSE(session.configuration()->cameraDeviceUID);
    menus.selectedCamera(QStringLiteral("cam-2"));
    EXPECT_EQ(session.configuration()->cameraDeviceUID, "cam-2");
    // Header and separator take indexes 0 and 1, so the second camera is at 3; without cameras
    // these two entries remain.
    EXPECT_TRUE(menus.camerasMenu({{"cam-1", "One"}, {"cam-2", "Two"}})[3].checked);
    EXPECT_EQ(menus.camerasMenu({}).size(), 2);
}

TEST_F(SessionDeviceMenusTest, SystemAudioWithoutTheDriverOffersTheInstallerAndStaysOff)
{
    loopback.present = false;
    menus.selectedSystemAudio();
    ASSERT_EQ(alerts.sheets.size(), 1u);
    // The first button installs. The launch alone does not turn system audio on: it has to be
    // chosen again once the device is present.
    alerts.answer(ModalResponse::AlertFirstButton);
    EXPECT_EQ(loopback.installerLaunches, 1);
    EXPECT_FALSE(session.configuration()->systemAudio);

    loopback.present = true;
    menus.selectedSystemAudio();
    EXPECT_TRUE(session.configuration()->systemAudio);
    auto menu = menus.systemAudioMenu();
    ASSERT_EQ(menu.size(), 4);
    EXPECT_TRUE(menu[2].checked);
    const int changes = session.configurationChanges;
    menus.changedSystemGain(0.25f); // the volume alone, no configuration change
    EXPECT_FLOAT_EQ(session.configuration()->systemAudioInputGain, 0.25f);
    EXPECT_EQ(session.configurationChanges, changes);
    EXPECT_EQ(volumeChanges, 1);
    loopback.present = false; // turning it off never asks for the driver
    menus.selectedSystemAudio();
    EXPECT_FALSE(session.configuration()->systemAudio);
    EXPECT_TRUE(alerts.sheets.empty());
}

} // namespace
