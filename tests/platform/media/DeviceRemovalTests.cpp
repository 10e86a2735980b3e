#include "MediaTestSupport.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/HostClock.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaSettingsKeys.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;
using Command = ScriptedRecorder::Command;

namespace {

constexpr qint64 Ms = 1'000'000;
const QString RemovableCameraID = QStringLiteral("usb-Qmo_Removable_Camera_0001-video-index0");

std::shared_ptr<CaptureDevice> waitForDevice(const QString& uniqueID)
{
    const bool listed =
        waitUntil([&] { return CaptureDeviceRegistry::shared().device(uniqueID) != nullptr; });
    return listed ? CaptureDeviceRegistry::shared().device(uniqueID) : nullptr;
}

// A sound server of this process's own, in folder, and an input of its microphone; no input when either
// cannot be had.
struct ServerMicrophone {
    std::unique_ptr<PulseTestServer> server;
    std::shared_ptr<CaptureDeviceInput> input;

    explicit ServerMicrophone(const QString& folder)
        : server(PulseTestServer::startPrivate(folder))
    {
        if (!server)
            return;
        server->useForThisProcess();
        if (const auto device = waitForDevice(PulseTestServer::MicrophoneSource))
            if (auto made = CaptureDeviceInput::create(device))
                input = *made;
    }
};

// A running recording of a camera and a microphone, one of which is a device that will go away.
struct RemovalRig {
    CaptureSession session;
    std::shared_ptr<MovieFileOutput> output = MovieFileOutput::create();
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("movie.mov"));
    std::shared_ptr<ScriptedRecorder> recorder;
    QSignalSpy runtimeErrors{&session, &CaptureSession::runtimeError};

    RemovalRig(const std::shared_ptr<CaptureDeviceInput>& camera,
               const std::shared_ptr<CaptureDeviceInput>& microphone)
    {
        EXPECT_TRUE(session.addOutput(output));
        EXPECT_TRUE(session.addInput(camera));
        EXPECT_TRUE(session.addInput(microphone));
        output->setOutputSettings({{VideoCodecKey, VideoCodecTypeH264}},
                                  output->connection(MediaType::Video));
        output->setOutputSettings(
            {{FormatIDKey, AudioFormatLinearPCM}, {SampleRateKey, 48000}, {NumberOfChannelsKey, 2}},
            output->connection(MediaType::Audio));
        recorder = std::make_shared<ScriptedRecorder>(
            QUrl::fromLocalFile(path), std::vector<ScriptedRecorder::Step>{{Command::Start, 0}});
        EXPECT_TRUE(output->prepareRecording(QUrl::fromLocalFile(path)));
        output->setSampleDelegate(recorder);
        session.startRunning();
    }

    struct Recorded {
        double seconds = 0;      // from the start to the removal
        double audioSeconds = 0; // from the start or the first sound, whichever is later, to the removal
    };

    // Records until both streams have given 1.5 s, removes the device, and says what was recorded until
    // then.
    Recorded recordThenRemove(const std::function<void()>& removeDevice)
    {
        // A sound server source takes a second or so to deliver its first sound.
        EXPECT_TRUE(waitUntil([&] {
            if (output->recordedDuration().seconds() < 1.5)
                return false;
            const std::lock_guard lock(recorder->mutex);
            if (recorder->audioBuffers.empty())
                return false;
            const auto& audio = recorder->audioBuffers.begin()->second;
            const qint64 soundFrom = std::max(recorder->commandTimes.at(0), audio.front().hostTime);
            return audio.back().hostTime - soundFrom >= 1500 * Ms;
        }));
        Recorded recorded;
        {
            const std::lock_guard lock(recorder->mutex);
            const qint64 now = HostClock::system().now().nanoseconds();
            const qint64 start = recorder->commandTimes.at(0);
            const qint64 firstSound = recorder->audioBuffers.begin()->second.front().hostTime;
            recorded.seconds = double(now - start) / 1e9;
            recorded.audioSeconds = double(now - std::max(start, firstSound)) / 1e9;
        }
        removeDevice();
        EXPECT_TRUE(recorder->waitUntilFinished());
        return recorded;
    }

    void expectFinishedWithWhatWasRecorded(const Recorded& recorded)
    {
        ASSERT_TRUE(recorder->error.has_value());
        EXPECT_EQ(recorder->error->code(), MediaErrors::DeviceWasDisconnected);
        EXPECT_TRUE(recorder->error->userInfoValue(RecordingSuccessfullyFinishedKey).toBool());
        ASSERT_EQ(runtimeErrors.count(), 1) << "one error for one device";
        const auto reported =
            runtimeErrors.first().first().toMap().value(CaptureSessionErrorKey).value<Error>();
        EXPECT_EQ(reported.domain(), CaptureErrorDomain);
        EXPECT_EQ(reported.code(), MediaErrors::DeviceWasDisconnected);
        EXPECT_FALSE(output->isRecording());

        const MovieInfo info = discover(path);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.video.size(), size_t(1));
        EXPECT_EQ(info.audio.size(), size_t(1));
        // The device is noticed missing a moment after it went; on a loaded machine that moment can be
        // a few seconds.
        EXPECT_GT(info.durationSeconds, recorded.seconds - 0.2);
        EXPECT_LT(info.durationSeconds, recorded.seconds + 3.0);
        const double audioSeconds = double(decodeAudioTrack(path, 0).size()) / 48000.0;
        EXPECT_GT(audioSeconds, recorded.audioSeconds - 0.2);
        EXPECT_LT(audioSeconds, recorded.audioSeconds + 3.0);
    }
};

// Set once the capture pipeline has logged the error of one of its elements.
std::atomic<bool> elementErrorLogged = false;
QtMessageHandler previousMessageHandler = nullptr;

void watchForElementErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Session error from")))
        elementErrorLogged = true;
    previousMessageHandler(type, context, message);
}

} // namespace

TEST(DeviceRemoval, UnpluggedCameraEndsTheRecordingWithWhatItHas)
{
    TestCameraProvider::registerProvider();
    CaptureDeviceRegistry::shared();
    TestCameraProvider::addCamera(RemovableCameraID, QStringLiteral("Removable Camera"));
    const auto camera = waitForDevice(RemovableCameraID);
    ASSERT_TRUE(camera);
    auto input = CaptureDeviceInput::create(camera);
    ASSERT_TRUE(input);

    RemovalRig rig(*input, tickMicrophone(QStringLiteral("mic"), 250 * Ms));
    const auto recorded = rig.recordThenRemove([] { TestCameraProvider::removeCamera(RemovableCameraID); });
    rig.expectFinishedWithWhatWasRecorded(recorded);
    EXPECT_FALSE(camera->isConnected());
    EXPECT_EQ(rig.session.inputs().size(), 1) << "the camera's input leaves the session";
}

TEST(DeviceRemoval, VanishedMicrophoneEndsTheRecordingWithWhatItHas)
{
    const ServerMicrophone microphone(QStringLiteral(QMO_BUILD_DIR "/pa-removal"));
    ASSERT_TRUE(microphone.input);

    RemovalRig rig(testCamera(QStringLiteral("camera")), microphone.input);
    const auto recorded = rig.recordThenRemove([&] {
        const auto modules = microphone.server->pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        ASSERT_TRUE(modules);
        for (const QString& line : modules->split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("module-remap-source"))) {
                ASSERT_TRUE(microphone.server->pactl(
                    {QStringLiteral("unload-module"), line.section(QLatin1Char('\t'), 0, 0)}));
            }
    });
    rig.expectFinishedWithWhatWasRecorded(recorded);
    EXPECT_EQ(rig.session.inputs().size(), 1) << "the microphone's input leaves the session";
}

// The microphone's source fails and the device list loses it, both for the one server that ended.
TEST(DeviceRemoval, AnEndedSoundServerIsOneErrorForItsMicrophone)
{
    const ServerMicrophone microphone(QStringLiteral(QMO_BUILD_DIR "/pa-ended"));
    ASSERT_TRUE(microphone.input);
    CaptureSession session;
    ASSERT_TRUE(session.addInput(microphone.input));
    session.startRunning();
    QSignalSpy runtimeErrors{&session, &CaptureSession::runtimeError};
    elementErrorLogged = false;
    previousMessageHandler = qInstallMessageHandler(watchForElementErrors);

    ASSERT_TRUE(microphone.server->stop());
    EXPECT_TRUE(waitUntil([&] { return elementErrorLogged && session.inputs().isEmpty(); }));
    // The element's error is on the main queue once it is logged: what is queued now runs after it.
    bool drained = false;
    DispatchQueue::main().async([&] { drained = true; });
    EXPECT_TRUE(waitUntil([&] { return drained; }));
    qInstallMessageHandler(previousMessageHandler);
    session.stopRunning();
    EXPECT_EQ(runtimeErrors.count(), 1);
}
