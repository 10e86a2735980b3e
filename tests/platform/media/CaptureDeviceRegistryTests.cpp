/*
 * Checks CaptureDeviceRegistry against test cameras and a PulseAudio test server: which devices it
 * lists, under which names, and how it follows changes. Tests change the outside world through
 * TestCameraProvider, pactl or the server object, then poll the registry with waitUntil, since
 * news of a change arrives through the event loop. Tests that alter or count things on the server
 * start a private one and call useForThisProcess before they touch the registry or AudioHardware.
 * The last two also compare the registry with AudioHardware, which talks to the same server.
 */
#include "platform/audio/AudioHardware.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;

namespace {

// Every test case runs in its own process, so each one gets a fresh registry.
CaptureDeviceRegistry& registryWithTestCameras()
{
    // The provider is registered before the registry is asked for, so the cameras are there when a
    // fresh registry first looks for devices.
    TestCameraProvider::registerProvider();
    return CaptureDeviceRegistry::shared();
}

// Keeps the registry's order, so comparisons with these lists check the order as well.
QStringList uniqueIDs(const QList<std::shared_ptr<CaptureDevice>>& devices)
{
    QStringList ids;
    for (const auto& device : devices)
        ids << device->uniqueID();
    return ids;
}

// Sinks and non-monitor sources as a second client, pactl, lists them.
QStringList serverDeviceNames(const PulseTestServer& server, const QString& kind)
{
    QStringList names;
    // If pactl fails, the result is an empty list, just as for a server without devices; callers
    // that need devices have to check for them.
    const auto listing = server.pactl({"list", "short", kind});
    for (const QString& line : listing ? listing->split('\n', Qt::SkipEmptyParts) : QStringList()) {
        // The short listing separates its columns with tabs, and the second column is the name.
        const QString name = line.section('\t', 1, 1);
        if (!name.endsWith(".monitor"))
            names << name;
    }
    return names;
}

// The application names of this process's clients of the server, as the server lists them.
QStringList clientsOfThisProcess(const PulseTestServer& server)
{
    QStringList names;
    // The quotes belong to the pattern: without the closing one, process 12 would also match 123.
    const QString ownPid =
        QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    const auto listing = server.pactl({"list", "clients"});
    for (const QString& client : listing ? listing->split("Client #", Qt::SkipEmptyParts) : QStringList()) {
        // Takes the text between the quotes after application.name.
        if (client.contains(ownPid))
            names << client.section("application.name = \"", 1).section('"', 0, 0);
    }
    return names;
}

QStringList hardwareDeviceNames(AudioHardware& hardware)
{
    QStringList names;
    // An error gives an empty list, and a device whose UID cannot be read is left out.
    const auto devices = hardware.devices();
    for (const AudioDeviceID device : devices ? devices.value() : QList<AudioDeviceID>())
        if (const auto name = hardware.deviceUID(device))
            names << name.value();
    return names;
}

QString elementDevice(GstElement* element)
{
    // g_object_get returns a newly allocated copy of the string, which OwnedString takes over to
    // free it.
    gchar* device = nullptr;
    g_object_get(element, "device", &device, nullptr);
    return QString::fromUtf8(OwnedString(device).get());
}

} // namespace

TEST(CaptureDeviceRegistry, ListsTestCamerasWithTheirFormats)
{
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    const auto camera = registry.defaultDevice(MediaType::Video);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->uniqueID(), TestCameraProvider::DefaultCameraID);
    EXPECT_EQ(camera->localizedName(), TestCameraProvider::DefaultCameraName);
    EXPECT_TRUE(camera->hasMediaType(MediaType::Video));
    EXPECT_FALSE(camera->hasMediaType(MediaType::Audio));
    // Compares pointers: looking a camera up by its ID has to return the same object as asking for
    // the default.
    EXPECT_EQ(registry.device(TestCameraProvider::DefaultCameraID), camera);

    QList<VideoDimensions> sizes;
    for (const CaptureDeviceFormat& format : camera->formats())
        sizes << format.dimensions();
    // The formats are expected in this order, from the smallest to the largest.
    EXPECT_EQ(sizes, (QList<VideoDimensions>{{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}}));
    EXPECT_EQ(camera->formats()[0].videoSupportedFrameRateRanges().size(), 2);

    const auto source = camera->createSourceElement("camera");
    ASSERT_TRUE(source);
    // The camera supplies its own kind of source element, here GStreamer's test pattern source.
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(source.get()), "GstVideoTestSrc");
}

TEST(CaptureDeviceRegistry, UnknownIdsFindNothing)
{
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    // The sink and its monitor exist on the server, yet neither is an input: a sink counts only
    // once it is named as a loopback, and a monitor is not found under its own name.
    for (const char* id :
         {"", "/dev/video0", "no-such-device", "qmo_test_speakers.monitor", "qmo_test_speakers"})
        EXPECT_EQ(registry.device(id), nullptr) << id;
}

TEST(CaptureDeviceRegistry, CamerasComeAndGo)
{
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    const QString id = "usb-Hotplug_Camera-video-index0";
    TestCameraProvider::addCamera(id, "Hot-plugged Camera");
    ASSERT_TRUE(waitUntil([&] { return registry.device(id) != nullptr; }));
    // This reference outlives the camera's removal below. The object stays usable, but reports
    // that it is disconnected and refuses to be locked for configuration.
    const auto camera = registry.device(id);
    EXPECT_EQ(camera->localizedName(), "Hot-plugged Camera");
    EXPECT_EQ(uniqueIDs(registry.devices(MediaType::Video)),
              (QStringList{TestCameraProvider::DefaultCameraID, id}));

    TestCameraProvider::removeCamera(id);
    ASSERT_TRUE(waitUntil([&] { return registry.device(id) == nullptr; }));
    EXPECT_FALSE(camera->isConnected());
    EXPECT_FALSE(camera->lockForConfiguration().ok());
    // Removing one camera leaves the other connected.
    EXPECT_TRUE(registry.device(TestCameraProvider::DefaultCameraID)->isConnected());
}

TEST(CaptureDeviceRegistry, ListsMicrophonesButNoMonitors)
{
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    const QStringList inputs = uniqueIDs(registry.devices(MediaType::Audio));
    EXPECT_TRUE(inputs.contains(PulseTestServer::MicrophoneSource));
    EXPECT_TRUE(inputs.contains(PulseTestServer::SilentMicrophoneSource));
    // The loopback sink is excluded here because this test has not passed it to
    // setLoopbackSinkNames.
    for (const QString& id : inputs)
        EXPECT_FALSE(id.endsWith(".monitor") || id == PulseTestServer::LoopbackSink) << id.toStdString();

    const auto microphone = registry.defaultDevice(MediaType::Audio);
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->uniqueID(), PulseTestServer::MicrophoneSource);
    EXPECT_EQ(microphone->localizedName(), "Test Microphone");
    const auto source = microphone->createSourceElement("mic");
    ASSERT_TRUE(source);
    EXPECT_EQ(elementDevice(source.get()), PulseTestServer::MicrophoneSource);
}

TEST(CaptureDeviceRegistry, ALoopbackSinkIsAnInputUnderItsOwnName)
{
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    // The spy is set up before the names change, so the count below covers the whole change: one
    // new device, one signal.
    QSignalSpy changes(&registry, &CaptureDeviceRegistry::devicesChanged);
    registry.setLoopbackSinkNames({PulseTestServer::LoopbackSink});
    ASSERT_TRUE(waitUntil([&] { return registry.device(PulseTestServer::LoopbackSink) != nullptr; }));
    EXPECT_EQ(changes.count(), 1);

    const auto loopback = registry.device(PulseTestServer::LoopbackSink);
    EXPECT_TRUE(loopback->hasMediaType(MediaType::Audio));
    EXPECT_EQ(loopback->localizedName(), "Test Loopback");
    // The device is identified by its sink's name, but sound can only be recorded from a sink's
    // monitor, so the source element has to open the name with ".monitor" added.
    EXPECT_EQ(loopback->audioSourceName(), PulseTestServer::LoopbackSink + ".monitor");
    const auto source = loopback->createSourceElement(nullptr);
    EXPECT_EQ(elementDevice(source.get()), PulseTestServer::LoopbackSink + ".monitor");
    // Only sinks that were named become inputs, and the new one does not displace the default
    // microphone.
    EXPECT_EQ(registry.device(PulseTestServer::SpeakersSink), nullptr);
    EXPECT_EQ(registry.defaultDevice(MediaType::Audio)->uniqueID(), PulseTestServer::MicrophoneSource);
}

// This one changes its server's defaults and devices, so it runs on a server of its own.
TEST(CaptureDeviceRegistry, FollowsTheServersDefaultSourceAndNewSources)
{
    // Declared before the server, so the folder is deleted only after the server object is gone.
    QTemporaryDir folder(QMO_BUILD_DIR "/pulse-XXXXXX");
    auto server = PulseTestServer::startPrivate(folder.path());
    ASSERT_TRUE(server);
    // Has to come before the registry is created, which would otherwise look at the server shared
    // with other tests.
    server->useForThisProcess();
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    registry.setLoopbackSinkNames({PulseTestServer::LoopbackSink});
    ASSERT_TRUE(waitUntil([&] { return registry.device(PulseTestServer::LoopbackSink) != nullptr; }));

    ASSERT_TRUE(server->pactl({"set-default-source", PulseTestServer::SilentMicrophoneSource}).ok());
    EXPECT_TRUE(waitUntil([&] {
        return registry.defaultDevice(MediaType::Audio)->uniqueID() ==
               PulseTestServer::SilentMicrophoneSource;
    }));

    // A monitor, the loopback's included, is never the default input.
    for (const QString& monitor : {PulseTestServer::LoopbackSink, PulseTestServer::SpeakersSink}) {
        ASSERT_TRUE(server->pactl({"set-default-source", monitor + ".monitor"}).ok());
        EXPECT_TRUE(waitUntil([&] {
            const auto input = registry.defaultDevice(MediaType::Audio);
            // The loopback appears under its sink's name, without the suffix, so it needs a check
            // of its own beside the one for ".monitor".
            return input && input->uniqueID() != PulseTestServer::LoopbackSink &&
                   !input->uniqueID().endsWith(".monitor");
        }));
    }

    // A source loaded while the registry is running must appear without a new registry or a
    // restart.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-source", "source_name=late_microphone"}).ok());
    EXPECT_TRUE(waitUntil([&] { return registry.device("late_microphone") != nullptr; }));
}

// Stops and restarts its server, so it runs on a server of its own.
TEST(CaptureDeviceRegistry, RecoversAfterTheSoundServerRestarts)
{
    QTemporaryDir folder(QMO_BUILD_DIR "/pulse-XXXXXX");
    auto server = PulseTestServer::startPrivate(folder.path());
    ASSERT_TRUE(server);
    server->useForThisProcess();
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    AudioHardware& hardware = AudioHardware::shared();
    const QStringList sources = serverDeviceNames(*server, "sources");
    // Guards the comparisons below: a failed listing would be empty and would equal an empty
    // registry.
    ASSERT_TRUE(sources.contains(PulseTestServer::MicrophoneSource) &&
                sources.contains(PulseTestServer::SilentMicrophoneSource));
    // Sinks come first and then sources, the order in which hardware.devices() is expected to list
    // them.
    const QStringList everyDevice = serverDeviceNames(*server, "sinks") + sources;
    ASSERT_TRUE(waitUntil([&] { return uniqueIDs(registry.devices(MediaType::Audio)) == sources; }));
    EXPECT_EQ(hardwareDeviceNames(hardware), everyDevice);
    // Held across the stop to see that a device object already handed out learns of the loss.
    const auto microphone = registry.device(PulseTestServer::MicrophoneSource);

    ASSERT_TRUE(server->stop());
    EXPECT_TRUE(waitUntil([&] { return registry.devices(MediaType::Audio).isEmpty(); }));
    EXPECT_EQ(registry.defaultDevice(MediaType::Audio), nullptr);
    EXPECT_FALSE(microphone->isConnected());
    // Cameras do not depend on the sound server and must stay.
    EXPECT_NE(registry.device(TestCameraProvider::DefaultCameraID), nullptr);
    // The hardware layer reports that the server is gone as an error, not as an empty list.
    EXPECT_EQ(hardware.devices().error().code(), AudioHardwareNotRunningError);

    // A default changed right after the restart must be seen too, not only the one the server starts with.
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(server->pactl({"set-default-source", PulseTestServer::SilentMicrophoneSource}).ok());
    // Makes sure that the server itself has taken the new default, as the wait below compares with
    // what it reports.
    ASSERT_EQ(server->defaultSourceName(), PulseTestServer::SilentMicrophoneSource);
    // Waits for the devices and the default together, because the two may recover at different
    // moments.
    EXPECT_TRUE(waitUntil([&] {
        const auto input = registry.defaultDevice(MediaType::Audio);
        return uniqueIDs(registry.devices(MediaType::Audio)) == sources && input &&
               input->uniqueID() == server->defaultSourceName();
    }));
    // Asks the registry again rather than the reference kept from before the stop.
    EXPECT_TRUE(registry.device(PulseTestServer::MicrophoneSource)->isConnected());
    // The hardware layer reconnects on its own, so it gets its own wait before its lists are read.
    EXPECT_TRUE(waitUntil([&] { return hardware.isConnected(); }));
    EXPECT_EQ(hardwareDeviceNames(hardware), everyDevice);
    EXPECT_EQ(hardware.deviceUID(hardware.defaultOutputDevice().value()).value(), server->defaultSinkName());
}

// The audio hardware layer and the registry's default-source watcher are one client of the server; the
// only other one is GStreamer's pulse provider, named after the program.
TEST(CaptureDeviceRegistry, SharesOneSoundServerClientWithTheAudioHardware)
{
    QTemporaryDir folder(QMO_BUILD_DIR "/pulse-XXXXXX");
    auto server = PulseTestServer::startPrivate(folder.path());
    ASSERT_TRUE(server);
    server->useForThisProcess();
    CaptureDeviceRegistry& registry = registryWithTestCameras();
    ASSERT_TRUE(AudioHardware::shared().isConnected());
    // The microphone is found through GStreamer's provider, so once it is there that client is
    // connected and can be counted.
    ASSERT_TRUE(waitUntil([&] { return registry.device(PulseTestServer::MicrophoneSource) != nullptr; }));
    QStringList clients = clientsOfThisProcess(*server);
    // removeAll returns how many it removed. Of two names, one is the program's and goes; the one
    // left is the shared client. Separate clients for the hardware layer and the watcher would
    // leave two.
    EXPECT_EQ(clients.removeAll(QCoreApplication::applicationName()), 1);
    EXPECT_EQ(clients.size(), 1) << clients.join(", ").toStdString();
}
