/*
 * Checks which camera and microphone a new session configuration starts with. Called without
 * arguments, defaultSessionConfiguration takes the defaults of the shared device registry; called
 * with two optional ids, it takes those as they are, and a missing one stays missing. The registry
 * is shared by the whole process, so the tests that rely on it arrange their devices before the
 * first call of CaptureDeviceRegistry::shared().
 */
#include "platform/media/CaptureDeviceRegistry.h"
#include "recording/DefaultSessionConfiguration.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>

using Configuration = SessionConfiguration;
using platform::CaptureDeviceRegistry;
using platform::MediaType;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;

// Each case runs in its own process, so each sees the devices it sets up before the registry starts.

TEST(DefaultSessionConfiguration, TakesTheDefaultCameraAndMicrophone)
{
    TestCameraProvider::registerProvider();
    const CaptureDeviceRegistry& registry = CaptureDeviceRegistry::shared();
    // Makes sure the registered provider has taken effect before the default camera is asked for.
    ASSERT_NE(registry.device(QString::fromLatin1(TestCameraProvider::DefaultCameraID)), nullptr);
    const auto camera = registry.defaultDevice(MediaType::Video);
    ASSERT_NE(camera, nullptr);

    const Configuration configuration = defaultSessionConfiguration();
    EXPECT_EQ(configuration.output, Configuration::OutputChoice::standard);
    EXPECT_EQ(configuration.resolution, Configuration::VideoResolution::automatic);
    // Compared with the registry's own default and not with the test camera's id, since a camera
    // of the machine may be the default instead.
    EXPECT_EQ(configuration.cameraDeviceUID, camera->uniqueID());
    EXPECT_FALSE(configuration.systemAudio);
    EXPECT_EQ(configuration.systemAudioInputGain, 1.0f);
    const QList<Configuration::AudioDeviceConfig> microphone{{PulseTestServer::MicrophoneSource, 1.0f}};
    EXPECT_EQ(configuration.audioDeviceConfigs, microphone) << "the server's default source";
}

TEST(DefaultSessionConfiguration, WithoutAnyDeviceHasNoCameraAndNoMicrophone)
{
    // No sound server at all, and the only camera unplugged.
    const QString missingServer = QStringLiteral("unix:%1/no-such-server/native").arg(QDir::tempPath());
    // PulseAudio clients take the server address from this variable, so it must be set before
    // anything connects.
    setenv("PULSE_SERVER", missingServer.toLocal8Bit().constData(), 1);
    TestCameraProvider::registerProvider();
    for (const QString& id : TestCameraProvider::cameraIDs())
        TestCameraProvider::removeCamera(id);
    const CaptureDeviceRegistry& registry = CaptureDeviceRegistry::shared();
    // Removing the test cameras cannot remove a real one, so on such a machine the test is
    // skipped, not failed.
    if (registry.defaultDevice(MediaType::Video) != nullptr)
        GTEST_SKIP() << "this machine has a camera of its own";

    const Configuration configuration = defaultSessionConfiguration();
    EXPECT_FALSE(configuration.cameraDeviceUID.has_value());
    EXPECT_TRUE(configuration.audioDeviceConfigs.isEmpty());
    // Finding no devices and being told that there are none must give equal configurations.
    EXPECT_EQ(configuration, defaultSessionConfiguration(std::nullopt, std::nullopt));
}

TEST(DefaultSessionConfiguration, GivenDevicesOnly)
{
    // Neither id belongs to a device set up here, yet both come back unchanged, with the
    // microphone at volume 1.
    const Configuration withDevices =
        defaultSessionConfiguration(QStringLiteral("camera-1"), QStringLiteral("mic-1"));
    EXPECT_EQ(withDevices.cameraDeviceUID, QStringLiteral("camera-1"));
    const QList<Configuration::AudioDeviceConfig> microphone{{QStringLiteral("mic-1"), 1.0f}};
    EXPECT_EQ(withDevices.audioDeviceConfigs, microphone);

    const Configuration cameraOnly = defaultSessionConfiguration(QStringLiteral("camera-1"), std::nullopt);
    EXPECT_TRUE(cameraOnly.audioDeviceConfigs.isEmpty());
    EXPECT_EQ(cameraOnly.cameraDeviceUID, QStringLiteral("camera-1"));
}
