/*
 * Checks two test helpers through the interfaces their users go through: the PulseAudio test
 * server by pactl listings and a played tone, and the camera provider by GStreamer's device
 * monitor and provider factory. The PulseFixture tests use the server that fixture() answers, and
 * one of them also starts and stops a private server beside it. Both camera tests register the
 * provider before they ask GStreamer for devices, and the one that adds a camera removes it again.
 */
#include "platform/media/GstRef.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace platform;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;

namespace {

QStringList shortNames(const QString& listing)
{
    // pactl's short form prints one device per line with tabs between the fields, the index first
    // and the name second, so section 1 is the name.
    QStringList names;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('\t'), 1, 1);
    return names;
}

QStringList monitoredCameraNames(GstDeviceMonitor* monitor)
{
    QStringList names;
    // GStreamer hands the caller the list with a reference to each device, and a newly allocated
    // name for each; adoptList and OwnedString take these over, so no release is written out here.
    for (const DeviceRef& device : adoptList<GstDevice>(gst_device_monitor_get_devices(monitor))) {
        const OwnedString name(gst_device_get_display_name(device.get()));
        names << QString::fromUtf8(name.get());
    }
    return names;
}

} // namespace

TEST(PulseFixture, OffersTheDocumentedDevicesAndDefaults)
{
    const PulseTestServer server = PulseTestServer::fixture();
    const auto sinks = server.pactl({"list", "short", "sinks"});
    const auto sources = server.pactl({"list", "short", "sources"});
    ASSERT_TRUE(sinks.ok()) << sinks.error().localizedDescription().toStdString();
    ASSERT_TRUE(sources.ok());
    for (const QString& sink :
         {PulseTestServer::SpeakersSink, PulseTestServer::LoopbackSink, PulseTestServer::MicrophoneFeedSink})
        EXPECT_TRUE(shortNames(*sinks).contains(sink)) << sink.toStdString();
    QStringList expectedSources = PulseTestServer::MicrophoneKinds;
    // PulseAudio gives a sink a source named after it with ".monitor" added, from which what the
    // sink plays can be recorded.
    expectedSources << PulseTestServer::SilentMicrophoneSource << PulseTestServer::LoopbackSink + ".monitor";
    for (const QString& source : expectedSources)
        EXPECT_TRUE(shortNames(*sources).contains(source)) << source.toStdString();
}

TEST(PulseFixture, TheTestProcessTalksToTheFixtureServer)
{
    // PulseAudio clients read PULSE_SERVER when no server is named, so this equality is what keeps
    // the sound of a test away from the desktop's own server.
    EXPECT_EQ(qgetenv("PULSE_SERVER"), PulseTestServer::fixture().serverAddress().toLocal8Bit());
}

TEST(PulseFixture, APrivateServerStopsByItsPidAndLeavesTheFixtureAlone)
{
    QTemporaryDir folder(QMO_BUILD_DIR "/pulse-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    // The folder is declared before the server and so is destroyed after it.
    auto server = PulseTestServer::startPrivate(folder.path());
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(server->defaultSinkName(), PulseTestServer::SpeakersSink);
    EXPECT_EQ(server->defaultSourceName(), PulseTestServer::MicrophoneSource);
    ASSERT_TRUE(server->stop());
    EXPECT_FALSE(server->isRunning());
    EXPECT_TRUE(PulseTestServer::fixture().isRunning());
}

TEST(PulseFixture, WritesAPlayableTone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("tone.wav");
    ASSERT_TRUE(PulseTestServer::writeToneWav(path, 440.0, 0.2));
    auto player = PulseTestServer::fixture().startPlaying(path);
    ASSERT_TRUE(player);
    // The player is a process of its own: its exit code can be read only once it has ended, and
    // the ten seconds leave ample room for a tone of 0.2 seconds.
    ASSERT_TRUE(player->waitForFinished(10000));
    EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
}

TEST(TestCameraProvider, CamerasAreListedAndHotPlugged)
{
    TestCameraProvider::registerProvider();
    const DeviceMonitorRef monitor = DeviceMonitorRef::adopt(gst_device_monitor_new());
    // The filter goes in before the start; 0 is GStreamer's answer for a filter it could not add,
    // any other number is the filter's id.
    ASSERT_NE(gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr), 0u);
    ASSERT_TRUE(gst_device_monitor_start(monitor.get()));
    EXPECT_TRUE(monitoredCameraNames(monitor.get()).contains(TestCameraProvider::DefaultCameraName));

    // The monitor is already running, so this camera must reach it as a change and not through the
    // list made at the start. Removing it brings the provider back to its default camera alone.
    TestCameraProvider::addCamera("usb-Second-video-index0", "Second Camera");
    EXPECT_TRUE(monitoredCameraNames(monitor.get()).contains("Second Camera"));
    TestCameraProvider::removeCamera("usb-Second-video-index0");
    EXPECT_FALSE(monitoredCameraNames(monitor.get()).contains("Second Camera"));
    EXPECT_EQ(TestCameraProvider::cameraIDs(), QStringList{TestCameraProvider::DefaultCameraID});

    gst_device_monitor_stop(monitor.get());
}

TEST(TestCameraProvider, CameraElementIsALiveTestSource)
{
    TestCameraProvider::registerProvider();
    const auto provider = Ref<GstDeviceProvider>::adopt(
        gst_device_provider_factory_get_by_name(TestCameraProvider::FactoryName));
    ASSERT_TRUE(provider);
    const QList<DeviceRef> cameras = adoptList<GstDevice>(gst_device_provider_get_devices(provider.get()));
    ASSERT_FALSE(cameras.isEmpty());
    const ElementRef source = ElementRef::adopt(gst_device_create_element(cameras.first().get(), "camera"));
    ASSERT_TRUE(source);
    gboolean live = FALSE;
    // g_object_get writes a whole gboolean, which is an int, through the pointer; a C++ bool would
    // be too small to receive it.
    g_object_get(source.get(), "is-live", &live, nullptr);
    EXPECT_TRUE(live);
    const CapsRef caps = CapsRef::adopt(gst_device_get_caps(cameras.first().get()));
    // The size of caps is the number of structures in them, so the camera offers four alternative
    // formats.
    EXPECT_EQ(gst_caps_get_size(caps.get()), 4u);
}
