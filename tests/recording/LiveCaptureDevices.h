#pragma once

#include "platform/audio/PulseConnection.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "recording/SessionConfiguration.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <gtest/gtest.h>
#include <optional>

// A private sound server and the test cameras, with the registry listing both. The server is this
// process's: each case that makes one runs in a process of its own.
struct LiveCaptureDevices {
    static inline const QString CameraID = QString::fromLatin1(qmotest::TestCameraProvider::DefaultCameraID);
    static inline const QString Microphone = qmotest::PulseTestServer::MicrophoneSource;
    static inline const QString SilentMicrophone = qmotest::PulseTestServer::SilentMicrophoneSource;

    qmotest::PrivatePulseServer pulse;

    LiveCaptureDevices()
    {
        EXPECT_TRUE(pulse.server);
        pulse.server->useForThisProcess();
        // Connected first, so that the registry does not list its devices afresh under a running session.
        EXPECT_TRUE(waitUntil([] { return platform::PulseConnection::shared()->isConnected(); }));
        qmotest::TestCameraProvider::registerProvider();
        const auto& registry = platform::CaptureDeviceRegistry::shared();
        EXPECT_TRUE(waitUntil([&] {
            return registry.device(CameraID) && registry.device(Microphone) &&
                   registry.device(SilentMicrophone);
        }));
    }

    static SessionConfiguration configuration(
        std::optional<QString> camera, QList<SessionConfiguration::AudioDeviceConfig> microphones,
        SessionConfiguration::OutputChoice output = SessionConfiguration::OutputChoice::standard,
        SessionConfiguration::VideoResolution resolution = SessionConfiguration::VideoResolution::hd720)
    {
        SessionConfiguration made;
        made.output = output;
        made.resolution = resolution;
        made.cameraDeviceUID = std::move(camera);
        made.audioDeviceConfigs = std::move(microphones);
        return made;
    }
};
