/*
 * Drives the preference panes and their window over a fake driver, a fake device list and a
 * defaults file in a temporary folder. A test sets the state of the fakes, shows a pane or calls
 * its action, then reads the widgets' text, the stored keys and the number of launches. A pane
 * takes in the driver's state when it is shown, when its window is activated or when
 * updateLoopbackStatus is called, so a change made to the fake afterwards needs one of these to be
 * seen. The last test uses the real adapters in place of the fakes.
 */
#include "app/preferences/AudioPreferencesViewController.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/preferences/RecordingPreferencesViewController.h"
#include "app/systemaudio/LoopbackStatus.h"
#include "app/systemaudio/SystemAudioLoopbackDriver.h"
#include "platform/core/UserDefaults.h"
#include "recording/systemaudio/SystemAudio.h"
#include "tests/support/MainQueue.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The driver's state as a test sets it, counting the launches.
struct FakeDriver : LoopbackDriver {
    // Starts as a missing driver with no version, beside an app that carries 1.3.
    int status = missing;
    std::optional<QString> version;
    std::optional<QString> displayVersion;
    std::optional<QString> appVersion = QStringLiteral("1.3");
    bool opens = true;
    int installerLaunches = 0;
    int uninstallerLaunches = 0;

    int extensionInstallStatus() const override { return status; }
    std::optional<QString> versionOfExtension() const override { return version; }
    std::optional<QString> displayVersionOfExtension() const override { return displayVersion; }
    std::optional<QString> appVersionOfExtension() const override { return appVersion; }
    // The comma operator counts the launch first and then returns the set result, so a launch that
    // fails is counted too.
    bool launchLoopbackInstaller() override { return ++installerLaunches, opens; }
    bool launchLoopbackUninstaller() override { return ++uninstallerLaunches, opens; }

    // Gives both versions the same text. The update test sets them apart, to tell the version that
    // is shown from the one that is compared.
    void install(int installStatus, const QString& build)
    {
        status = installStatus;
        version = build;
        displayVersion = build;
    }
};

struct FakeDevices : MonitorDeviceSource {
    // The loopback sits in the middle so that leaving it out shifts what follows: the headset is
    // third here but second in the menu.
    QList<Device> devices{{"qmo_test_speakers", "Test Speakers"},
                          {"com.tobrenixgroup.quillmote.loopback", "Test Loopback"},
                          {"usb_headset", "Headset"}};
    QList<Device> outputDevices() override { return devices; }
};

struct Preferences : testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder.filePath("defaults.conf"));
    // Shared with the panes, so a test can change the driver's state or read its counts while a
    // pane is using it.
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
};

TEST(LoopbackStatus, ComparesVersionsNumberByNumber)
{
    struct Case {
        const char *a, *b;
        int order;
    };
    // Comparing as text would put "1.10" before "1.9" and "10" before "9". A missing part counts
    // as zero, so "1.3" equals "1.3.0", and numbers after a letter are compared as numbers as
    // well: b2 comes before b10.
    for (const Case& c : {Case{"1.9", "1.10", -1}, Case{"1.10", "1.9", 1}, Case{"1.3", "1.3", 0},
                          Case{"1.2", "1.3", -1}, Case{"2", "1.99", 1}, Case{"1.3", "1.3.0", 0},
                          Case{"1.3", "1.3.1", -1}, Case{"1.0b2", "1.0b10", -1}, Case{"10", "9", 1}})
        EXPECT_EQ(LoopbackStatus::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(Preferences, TheUpdateIsOfferedForAnOlderUnsignedOrUnreadableDriver)
{
    struct Case {
        int status;
        std::optional<QString> installed;
        std::optional<QString> bundled;
        bool offered;
    };
    // Status 1 and 2 both show as installed, but 2 gets the offer even at an equal version. An
    // installed version that can't be read gets it too. Without a bundled version there is nothing
    // to offer, whatever the status.
    for (const Case& c :
         {Case{1, "1.2", "1.3", true}, Case{1, "1.3", "1.3", false}, Case{1, "1.4", "1.3", false},
          Case{2, "1.3", "1.3", true}, Case{1, "1.9", "1.10", true}, Case{1, "1.10", "1.9", false},
          Case{1, std::nullopt, "1.3", true}, Case{2, "1.2", std::nullopt, false},
          Case{1, "1.2", std::nullopt, false}}) {
        driver->status = c.status;
        driver->version = c.installed;
        // Unlike any version compared here, so the label can only have come from the display
        // version.
        driver->displayVersion = QStringLiteral("1.x");
        driver->appVersion = c.bundled;
        AudioPreferencesViewController pane(defaults, devices, driver);
        pane.show();
        EXPECT_EQ(pane.loopbackVersionField()->text(), "Version 1.x Installed:");
        EXPECT_EQ(pane.loopbackInstallButton()->text(), "Uninstall");
        EXPECT_EQ(pane.loopbackUpdateButton()->isVisible(), c.offered)
            << c.status << " " << c.installed.value_or("none").toStdString() << " / "
            << c.bundled.value_or("none").toStdString();
        // The driver and its count are shared by all the cases, so only the difference tells what
        // this one did. The action is called directly because a hidden button can't be clicked by
        // the user.
        const int before = driver->installerLaunches;
        pane.loopbackUpdateAction();
        EXPECT_EQ(driver->installerLaunches - before, c.offered ? 1 : 0) << "the action makes the same test";
    }
}

TEST_F(Preferences, TheInstallButtonActsOnTheStateItShowsNotOnItsTitle)
{
    AudioPreferencesViewController pane(defaults, devices, driver);
    pane.show();
    EXPECT_EQ(pane.loopbackVersionField()->text(), "Loopback Not Installed:");
    EXPECT_EQ(pane.loopbackInstallButton()->text(), "Install");
    pane.loopbackInstallButton()->setText("Installieren"); // as a translation would title it
    pane.loopbackInstallButton()->click();
    EXPECT_EQ(driver->installerLaunches, 1);
    EXPECT_EQ(driver->uninstallerLaunches, 0);

    // The click only counted a launch, so the test itself has to put the driver in place and then
    // have the pane read it.
    driver->install(LoopbackDriver::installed, "1.3");
    pane.updateLoopbackStatus();
    // Retitled after the refresh, which may write a title of its own. A button that went by its
    // text would recognise neither of the two foreign titles.
    pane.loopbackInstallButton()->setText("Deinstallieren");
    pane.loopbackInstallButton()->click();
    EXPECT_EQ(driver->uninstallerLaunches, 1);
    EXPECT_EQ(driver->installerLaunches, 1);
}

TEST_F(Preferences, TheDriverStateIsReadAgainWhenTheWindowBecomesKey)
{
    QWidget window;
    auto* pane = new AudioPreferencesViewController(defaults, devices, driver, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(pane->observesWindowKey());
    driver->install(LoopbackDriver::installed, "1.3");
    // Sent straight to the window, so the test doesn't depend on the desktop giving it focus.
    // sendEvent returns after delivery, and the label can be checked at once.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(pane->loopbackVersionField()->text(), "Version 1.3 Installed:");
    pane->hide();
    EXPECT_FALSE(pane->observesWindowKey()) << "removed when the pane disappears";
}

TEST_F(Preferences, TheMonitorMenuListsOutputsButTheLoopbackAndStoresThePick)
{
    defaults->setValue("monitorMicrophoneAudioDeviceUID", "usb_headset");
    AudioPreferencesViewController pane(defaults, devices, driver);
    pane.show();
    QComboBox* popup = pane.monitorDevicesPopup();
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->itemText(0), "Test Speakers");
    EXPECT_EQ(popup->itemText(1), "Headset");
    // The headset's place in the filtered menu, not in the device list.
    EXPECT_EQ(popup->currentIndex(), 1);

    popup->setCurrentIndex(0);
    // Setting the index from code doesn't send the combo box's activated signal, so the action is
    // called by hand.
    pane.monitorDevicesPopupAction();
    EXPECT_EQ(defaults->string("monitorMicrophoneAudioDeviceUID"), "qmo_test_speakers");

    // A device that is gone leaves no selection, and its key stays until the user picks another.
    defaults->setValue("monitorMicrophoneAudioDeviceUID", "unplugged");
    // Showing the pane again makes it read the stored device anew.
    pane.hide();
    pane.show();
    EXPECT_EQ(popup->currentIndex(), -1);
    EXPECT_EQ(defaults->string("monitorMicrophoneAudioDeviceUID"), "unplugged");
    // The action stores whatever is selected. With nothing selected it removes the key, unlike
    // merely showing the pane, which left "unplugged" in place.
    pane.monitorDevicesPopupAction();
    EXPECT_FALSE(defaults->string("monitorMicrophoneAudioDeviceUID").has_value()) << "no item, no key";
}

TEST_F(Preferences, TheCountdownFieldStoresABoundedLength)
{
    defaults->setValue("countdownSeconds", 5);
    RecordingPreferencesViewController pane(defaults);
    QLineEdit* field = pane.countdownSecondsField();
    EXPECT_EQ(field->text(), "5");
    struct Case {
        const char* typed;
        qint64 stored;
    };
    for (const Case& c :
         {Case{"7", 7}, Case{"0", 3}, Case{"", 3}, Case{"abc", 3}, Case{"60", 60}, Case{"99999999", 60}}) {
        // setText goes past the field's validator, so text that can't be typed reaches
        // countdownChanged too. Zero, empty and unreadable text become 3, larger values become 60,
        // and the field is rewritten to match what was stored.
        field->setText(c.typed);
        pane.countdownChanged();
        EXPECT_EQ(defaults->integerValue("countdownSeconds"), c.stored) << c.typed;
        EXPECT_EQ(field->text(), QString::number(c.stored)) << c.typed;
    }
}

// Through the keyboard: the field's own validator must let an emptied field finish its edit.
TEST_F(Preferences, ClearingTheCountdownFieldAndLeavingItStoresAndShowsThree)
{
    defaults->setValue("countdownSeconds", 5);
    RecordingPreferencesViewController pane(defaults);
    QLineEdit* field = pane.countdownSecondsField();
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    for (const char* typed : {"", "0", "7"}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        // Return finishes the edit only if the validator accepts the text, so an empty field that
        // it turned down would keep the old 5.
        QTest::keyClick(field, Qt::Key_Return);
        // Wrapped in a QByteArray to compare the characters and not the pointers.
        const qint64 expected = QByteArray(typed) == "7" ? 7 : 3;
        EXPECT_EQ(defaults->integerValue("countdownSeconds"), expected) << typed;
        EXPECT_EQ(field->text(), QString::number(expected)) << typed;
    }
}

TEST_F(Preferences, TheWindowOpensOnTheAudioPaneAndKeepsItsTopAndCentreWhenSwitching)
{
    PreferencesWindowController controller(defaults, devices, driver);
    EXPECT_EQ(controller.currentVC(), controller.audioVC());
    auto* audio = controller.window()->findChild<QAction*>("audio");
    auto* recording = controller.window()->findChild<QAction*>("recording");
    ASSERT_TRUE(audio && recording);
    EXPECT_TRUE(audio->isChecked());
    EXPECT_FALSE(recording->isChecked());
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));

    const QRect before = controller.window()->geometry();
    recording->trigger();
    EXPECT_EQ(controller.currentVC(), controller.recordingVC());
    EXPECT_TRUE(recording->isChecked());
    EXPECT_FALSE(controller.audioVC()->isVisible());
    const QRect after = controller.window()->geometry();
    EXPECT_EQ(after.top(), before.top());
    // Halving an odd difference in width leaves half a pixel over, so the centres may be up to one
    // apart.
    EXPECT_LE(std::abs((after.left() + after.width() / 2.0) - (before.left() + before.width() / 2.0)), 1.0);
    // The panes must differ in size, or keeping the top and the centre would prove nothing.
    EXPECT_NE(after.size(), before.size());

    // The old centre is 100 + 480 / 2 = 340. Half of 421 to the left of it is 129.5, cut to 129,
    // while the top stays at 50.
    EXPECT_EQ(PreferencesWindowController::paneFrame({100, 50, 480, 200}, {421, 90}),
              QRect(129, 50, 421, 90));
}

TEST_F(Preferences, TheRealAdaptersListTheServersOutputsAndAMissingDriver)
{
    // Points at a path that doesn't exist in the temporary folder, so the driver is missing
    // whatever the machine has installed.
    SystemAudio::setLoopbackDriverURL(folder.filePath("QuillmoteLoopback.driver"));
    AudioPreferencesViewController pane(defaults, MonitorDeviceSource::standard(),
                                        std::make_shared<SystemAudioLoopbackDriver>());
    pane.show();
    EXPECT_EQ(pane.loopbackVersionField()->text(), "Loopback Not Installed:");
    EXPECT_EQ(pane.loopbackInstallButton()->text(), "Install");
    QStringList ids;
    for (int i = 0; i < pane.monitorDevicesPopup()->count(); ++i)
        ids.append(pane.monitorDevicesPopup()->itemData(i).toString());
    EXPECT_TRUE(ids.contains("qmo_test_speakers")) << ids.join(", ").toStdString();
    EXPECT_FALSE(ids.contains("com.tobrenixgroup.quillmote.loopback"));
}

} // namespace
