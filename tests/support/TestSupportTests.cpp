#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;

namespace {

QStringList shortNames(const QString& listing)
{
    QStringList names;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('\t'), 1, 1);
    return names;
}

QStringList monitoredCameraNames(GstDeviceMonitor* monitor)
{
    QStringList names;
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
        gchar* name = gst_device_get_display_name(GST_DEVICE(item->data));
        names << QString::fromUtf8(name);
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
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
    for (const QString& source : {PulseTestServer::MicrophoneSource, PulseTestServer::SilentMicrophoneSource,
                                  PulseTestServer::LoopbackSink + ".monitor"})
        EXPECT_TRUE(shortNames(*sources).contains(source)) << source.toStdString();
}

TEST(PulseFixture, TheTestProcessTalksToTheFixtureServer)
{
    EXPECT_EQ(qgetenv("PULSE_SERVER"), PulseTestServer::fixture().serverAddress().toLocal8Bit());
}

TEST(PulseFixture, APrivateServerStopsByItsPidAndLeavesTheFixtureAlone)
{
    QTemporaryDir folder(QMO_BUILD_DIR "/pulse-XXXXXX");
    ASSERT_TRUE(folder.isValid());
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
    ASSERT_TRUE(player->waitForFinished(10000));
    EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
}

TEST(TestCameraProvider, CamerasAreListedAndHotPlugged)
{
    TestCameraProvider::registerProvider();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    EXPECT_TRUE(monitoredCameraNames(monitor).contains(TestCameraProvider::DefaultCameraName));

    TestCameraProvider::addCamera("usb-Second-video-index0", "Second Camera");
    EXPECT_TRUE(monitoredCameraNames(monitor).contains("Second Camera"));
    TestCameraProvider::removeCamera("usb-Second-video-index0");
    EXPECT_FALSE(monitoredCameraNames(monitor).contains("Second Camera"));
    EXPECT_EQ(TestCameraProvider::cameraIDs(), QStringList{TestCameraProvider::DefaultCameraID});

    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

TEST(TestCameraProvider, CameraElementIsALiveTestSource)
{
    TestCameraProvider::registerProvider();
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name(TestCameraProvider::FactoryName);
    ASSERT_TRUE(provider);
    GList* cameras = gst_device_provider_get_devices(provider);
    ASSERT_TRUE(cameras);
    GstElement* source = gst_device_create_element(GST_DEVICE(cameras->data), "camera");
    ASSERT_TRUE(source);
    gboolean live = FALSE;
    g_object_get(source, "is-live", &live, nullptr);
    EXPECT_TRUE(live);
    GstCaps* caps = gst_device_get_caps(GST_DEVICE(cameras->data));
    EXPECT_EQ(gst_caps_get_size(caps), 4u);
    gst_caps_unref(caps);
    gst_object_unref(gst_object_ref_sink(source));
    g_list_free_full(cameras, gst_object_unref);
    gst_object_unref(provider);
}
