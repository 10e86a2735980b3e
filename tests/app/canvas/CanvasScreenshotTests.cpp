// Renders the session window's canvas, meter and status box, the output panel and the preference
// panes to PNG files for a look by eye; runs only when QMO_SCREENSHOT_DIR names the folder to write
// them to (tools/screenshots.sh).
#include "app/canvas/CanvasView.h"
#include "app/preferences/AudioPreferencesViewController.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/session/AudioLevelIndicator.h"
#include "app/session/SessionOutputInfoPanel.h"
#include "app/session/ToolbarStatusView.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "tests/support/MainQueue.h"
#include "tests/support/ManualHostClock.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Grabbing paints the widget and its children afresh, so a changed state needs no repaint first.
// The result is false when the PNG can't be written, which is why callers wrap this in
// EXPECT_TRUE.
bool save(QWidget* widget, const QString& name)
{
    return widget->grab().save(QDir(qEnvironmentVariable("QMO_SCREENSHOT_DIR")).filePath(name + ".png"));
}

// Colour bars over a grey ramp, like a camera's test picture.
QImage testFrame()
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    const QList<QColor> bars{Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Multiplying before dividing keeps the rounding from adding up: the bars start at 0, 182, 365
    // and so on to 1097. They lie 182 or 183 pixels apart, so the width of 183 leaves no gap, and
    // the last bar ends exactly at 1280.
    for (int i = 0; i < bars.size(); ++i)
        painter.fillRect(QRect(i * 1280 / 7, 0, 1280 / 7 + 1, 540), bars[i]);
    QLinearGradient ramp(0, 0, 1280, 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(QRect(0, 540, 1280, 180), ramp);
    return frame;
}

// An installed driver at 1.2 beside an app that carries 1.3, so the audio pane is drawn with an
// older driver in place. The launches report success and start nothing.
struct FakeDriver : LoopbackDriver {
    int extensionInstallStatus() const override { return installed; }
    std::optional<QString> versionOfExtension() const override { return QStringLiteral("1.2"); }
    std::optional<QString> displayVersionOfExtension() const override { return QStringLiteral("1.2"); }
    std::optional<QString> appVersionOfExtension() const override { return QStringLiteral("1.3"); }
    bool launchLoopbackInstaller() override { return true; }
    bool launchLoopbackUninstaller() override { return true; }
};

// The second identifier is the one the preferences test stores, so the menu is drawn with a device
// chosen.
struct FakeDevices : MonitorDeviceSource {
    QList<Device> outputDevices() override
    {
        return {{"qmo_test_speakers", "Test Speakers"}, {"usb_headset", "USB Headset"}};
    }
};

struct Screenshots : testing::Test {
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so no picture is
        // drawn without a folder to hold it.
        if (qEnvironmentVariable("QMO_SCREENSHOT_DIR").isEmpty())
            GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
        ASSERT_TRUE(QDir().mkpath(qEnvironmentVariable("QMO_SCREENSHOT_DIR")));
    }

    // Declared before the defaults because their path is taken from it. Members are also destroyed
    // in reverse, so the folder goes last.
    QTemporaryDir folder;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.filePath("defaults.conf"));
};

TEST_F(Screenshots, CanvasMeterAndStatusBox)
{
    ManualHostClock clock;
    CaptureCountdownLayerController::Environment environment;
    // One manual clock is both the time source and the timer, so a single advance moves the
    // animations and the scheduled end together.
    environment.clock = &clock;
    environment.timer = &clock;
    CanvasView canvas(*defaults, environment);
    canvas.resize(640, 360);
    canvas.layerManager().showFrame(testFrame());
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    EXPECT_TRUE(save(&canvas, "CanvasView"));

    canvas.layerManager().countdownController().setPlaySounds(false);
    canvas.layerManager().countdownController().startCountdown({});
    // The default countdown is 3 long. "3" starts at 1 s and "2" at 2 s, and a number is fully
    // opaque half a second in, hence 2.5 s.
    clock.advance(2500ms); // "2" fully shown
    EXPECT_TRUE(save(&canvas, "CanvasCountdown"));

    QWidget toolbar;
    auto* layout = new QHBoxLayout(&toolbar);
    auto* status = new ToolbarStatusView;
    status->setMinimumSize(220, 40);
    auto* meter = new AudioLevelIndicator;
    meter->setFixedSize(70, 40);
    // -9 lights eight squares, one of them yellow; -27 stays within the green ones.
    meter->setChannelLevels({-9.0f, -27.0f});
    // The layout already belongs to the toolbar, so adding the views makes the toolbar their
    // parent, and it deletes them.
    layout->addWidget(status);
    layout->addWidget(meter);
    toolbar.setStyleSheet("background: #2b2b2b");
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    EXPECT_TRUE(save(meter, "AudioLevelIndicator"));
    EXPECT_TRUE(save(status, "ToolbarStatusView"));
    status->setUsingSlimToolbar(true);
    EXPECT_TRUE(save(status, "ToolbarStatusViewSlim"));
}

TEST_F(Screenshots, OutputPanelAndPreferences)
{
    QWidget window;
    window.resize(640, 400);
    window.show();
    SessionOutputInfoPanel panel;
    SessionConfiguration configuration;
    configuration.resolution = SessionConfiguration::VideoResolution::hd1080;
    panel.beginSheet(&window, configuration, true, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(save(&panel, "SessionOutputInfoPanel"));
    panel.endSheet(0);

    // Stored before the controller is made, so the panes find the values when they first read
    // them.
    defaults->setValue("countdownSeconds", 3);
    defaults->setValue("monitorMicrophoneAudioDeviceUID", "usb_headset");
    PreferencesWindowController preferences(defaults, std::make_shared<FakeDevices>(),
                                            std::make_shared<FakeDriver>());
    preferences.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences.window()));
    EXPECT_TRUE(save(preferences.window(), "PreferencesAudio"));
    preferences.window()->findChild<QAction*>("recording")->trigger();
    // Lets the layout and resize events of the pane switch run before the window is grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(save(preferences.window(), "PreferencesRecording"));
}

} // namespace
