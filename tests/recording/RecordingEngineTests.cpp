/*
 * Runs the recording engine against a live PulseAudio server and a test camera, then checks what
 * reached the disk, the speakers and the delegate. Most cases build an Engine, give its session a
 * configuration, wait until devices deliver, start and stop a recording, and wait for the
 * delegate's finish report before probing the movie. Known signals make the results measurable:
 * ticks at a fixed spacing show lost or doubled samples, and a steady tone shows the playback
 * volume. Waiting goes through waitUntil with a condition, because devices, server and movie
 * writer work asynchronously.
 */
#include "foundation/QuillmoteIdentifiers.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/MediaErrors.h"
#include "recording/AudioMonitor.h"
#include "recording/CaptureController.h"
#include "recording/CaptureDeviceSetup.h"
#include "recording/SessionController.h"
#include "tests/recording/LiveCaptureDevices.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"
#include "tests/support/TestMovie.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;
using Configuration = SessionConfiguration;

// Each case runs in its own process with a sound server of its own, started before the registry.

namespace {

using Devices = LiveCaptureDevices;
const QString CameraID = Devices::CameraID;
const QString Microphone = Devices::Microphone;
const QString SilentMicrophone = Devices::SilentMicrophone;
constexpr int TickPeriod = 12000; // samples at 48 kHz: a tick every 250 ms

// Keeps what the session reports so that a test can poll it with waitUntil. Failures and pauses
// are appended, which lets a test count them, while a second finish report would overwrite the
// first.
class RecordingDelegate : public SessionControllerDelegate {
public:
    void sessionConfigurationDidChange() override { ++configurationChanges; }
    void recordingDidStart() override { started = true; }
    void recordingDidPauseOrResume(bool paused) override { pauses.push_back(paused); }
    void captureDidFail(const Error& error) override { failures.push_back(error); }
    void recordingDidFinish(const std::optional<Error>& error) override { finished = error; }

    int configurationChanges = 0;
    bool started = false;
    std::vector<bool> pauses;
    std::vector<Error> failures;
    // The outer optional tells whether a finish was reported at all, the inner one whether it
    // carried an error. An empty outer value means still pending; a set outer value with an empty
    // inner one means the recording succeeded.
    std::optional<std::optional<Error>> finished;
};

// The default resolution is the one behind the 1280x720 check on the recorded movie and the
// 320x180 check on the preview. A camera of std::nullopt records sound only.
Configuration configuration(std::optional<QString> camera,
                            QList<Configuration::AudioDeviceConfig> microphones,
                            Configuration::OutputChoice output = Configuration::OutputChoice::standard,
                            Configuration::VideoResolution resolution = Configuration::VideoResolution::hd720)
{
    return Devices::configuration(std::move(camera), std::move(microphones), output, resolution);
}

// The order of the parts matters. The Devices base is built first and destroyed last, so the sound
// server outlives the session, and the session, declared last, goes before the delegate it points
// to and the folder it writes into.
struct Engine : Devices {
    QTemporaryDir folder;
    RecordingDelegate delegate;
    std::unique_ptr<SessionController> session;

    Engine()
    {
        SessionController::Environment environment;
        // Settings and movies both go into the temporary folder, so a test neither reads nor
        // changes the user's own defaults and leaves no movie behind.
        environment.defaults =
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        environment.movieFolder = [path = folder.path()] { return Result<QString>(path); };
        session = std::make_unique<SessionController>(std::move(environment));
        session->setDelegate(&delegate);
        // A canvas on screen, without which no preview frame is made.
        session->preview().setViewSize(ViewSize);
    }

    // A square view, so that a 16:9 picture has to be fitted by width: 1280x720 scaled by 320/1280
    // gives 320x180, the size the discard test expects.
    static constexpr QSize ViewSize{320, 320};

    double recordedSeconds() const
    {
        RecordingClock& clock = session->recordingClock();
        // The state is read under the clock's own lock and for the present host time, so two calls
        // during a running recording give different values. Time spent paused is not counted.
        return clock.syncLock.withLock([&] { return clock.state(HostClock::system().now()).time.seconds(); });
    }
    bool waitForRecorded(double seconds) const
    {
        return waitUntil([&] { return recordedSeconds() >= seconds; });
    }
    bool waitForPreviewFrames(int count)
    {
        // The slot has no context object, so it runs directly in the thread that emits the signal.
        // Null images are not counted, since they carry no picture.
        int frames = 0;
        const auto connection = QObject::connect(&session->preview(), &CapturePreview::frameChanged,
                                                 [&](const QImage& frame) { frames += !frame.isNull(); });
        const bool arrived = waitUntil([&] { return frames >= count; });
        // The slot holds a reference to the local counter, so it must be disconnected before this
        // method returns; a later frame would otherwise write to a dead variable.
        QObject::disconnect(connection);
        return arrived;
    }
};

// 48 kHz mono: a short full-scale tick every TickPeriod samples, silence between.
bool writeTickWav(const QString& path, int seconds)
{
    // One 16-bit channel makes two bytes per frame: 60 seconds give 2,880,000 frames and 5,760,000
    // bytes of samples. The sizes in the header are 32-bit, which a length of more than about six
    // hours would overflow.
    const qint32 frames = 48000 * seconds;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // QDataStream writes big-endian unless told otherwise, while WAV numbers and samples are
    // little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own eight bytes: 36 bytes of remaining header plus the samples,
    // so 5,760,036 for 60 seconds.
    out << qint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    // In order: length of the format chunk, PCM, one channel, sample rate, bytes per second (48000
    // * 2), bytes per frame, bits per sample. The rate and the bytes per second must change
    // together.
    out << qint32(16) << qint16(1) << qint16(1) << qint32(48000) << qint32(96000) << qint16(2) << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(frames * 2);
    // The first 24 samples of each period are loud, half a millisecond, and the first tick begins
    // at sample 0. The other 11,976 samples are zero.
    for (qint32 index = 0; index < frames; ++index)
        out << qint16(index % TickPeriod < 24 ? 30000 : 0);
    return out.status() == QDataStream::Ok;
}

// The first audio track as ffmpeg decodes it: mono 16-bit at the track's own rate.
std::vector<qint16> decodedAudio(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    // The output is read only once ffmpeg has ended or a minute has passed. If ffmpeg fails to
    // start or decode, the result is empty, and the caller's check on the number of ticks reports
    // it.
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Halving the byte count drops an odd last byte, so the copy stays within both buffers.
    std::vector<qint16> samples(size_t(bytes.size() / 2));
    memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Finds the first loud sample of each tick. A sample counts as loud above 8000, well under the
// written 30000, which leaves room for the changes a lossy codec makes to the peak.
std::vector<qint64> tickOnsets(const std::vector<qint16>& samples)
{
    std::vector<qint64> onsets;
    qint64 quiet = 0;
    for (size_t index = 0; index < samples.size(); ++index) {
        // More than 1000 quiet samples must come before an onset, so dips inside one tick, or
        // ringing right after it, do not count as a second tick. It also means that a tick within
        // the first 1000 samples of a track is left out.
        if (std::abs(samples[index]) > 8000) {
            if (quiet > 1000)
                onsets.push_back(qint64(index));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

} // namespace

// A recording with a pause, read back by ffprobe and ffmpeg for either output choice: the codecs, a
// length of the recorded time without the pause, and ticks a whole number of periods apart within each
// span, so that no sample was lost or doubled at the boundaries.
namespace {

struct Choice {
    Configuration::OutputChoice output;
    QString videoCodec, audioCodec;
    int period; // of the ticks in the track
};

// The ASSERT macros return from this function only, which is why it is void. A failed one ends the
// scenario here and destroys the engine on the way out.
void recordWithAPause(const Choice& choice)
{
    {
        Engine engine;
        const QString ticks = engine.folder.filePath(QStringLiteral("ticks.wav"));
        ASSERT_TRUE(writeTickWav(ticks, 60));
        const auto feed = engine.pulse.server->startPlaying(ticks);
        engine.session->setConfiguration(configuration(CameraID, {{Microphone, 1.0f}}, choice.output));
        // Camera and microphone must both deliver before the recording starts; otherwise their
        // start-up delay would fall into the recorded time and spoil the comparison of lengths.
        ASSERT_TRUE(engine.waitForPreviewFrames(2)) << "no camera frames";
        // The microphone delivers a while after its input is made.
        ASSERT_TRUE(
            waitUntil([&] { return engine.session->captureController().audioLevelLeft() > -100; }, 10s))
            << "no ticks from the microphone; the server's recording streams: "
            << engine.pulse.server->pactl({"list", "short", "source-outputs"}).value().toStdString();
        // A level above -100 proves that real sound arrived: without an audio connection the level
        // reads -240, and pure silence reads -160, as LevelRules shows.
        ASSERT_TRUE(engine.session->startRecording());
        ASSERT_TRUE(engine.waitForRecorded(1.2));
        engine.session->pauseRecording();
        const HostTime pausedAt = HostClock::system().now();
        // The pause is measured on the host clock because the recorded time stands still
        // meanwhile. Waiting for recorded time here would never end.
        ASSERT_TRUE(waitUntil([&] { return HostClock::system().now() - pausedAt >= 700ms; }));
        const SessionControlling::RecordingState paused = engine.session->recordingState();
        EXPECT_TRUE(paused.started && paused.paused && !paused.running);
        // Some host time passes between taking the state and asking the clock again, so agreement
        // within a microsecond shows that the clock really stands still during the pause.
        EXPECT_NEAR(paused.recordedTime.seconds(), engine.recordedSeconds(), 1e-6);
        engine.session->resumeRecording();
        // Recorded time is a running total, so 2.4 means another 1.2 seconds after the resume, not
        // 2.4.
        ASSERT_TRUE(engine.waitForRecorded(2.4));
        EXPECT_TRUE(engine.session->recordingState().running);
        engine.session->stopRecording();
        // Taken after the stop, when the total no longer grows. It is the reference for the
        // movie's length, and the pause must not show up in it.
        const double recorded = engine.recordedSeconds();
        ASSERT_TRUE(waitUntil([&] { return engine.delegate.finished.has_value(); }));
        ASSERT_FALSE(engine.delegate.finished->has_value())
            << (*engine.delegate.finished)->localizedDescription().toStdString();
        // The file is probed only after the finish report; until then the movie may not be
        // completely written.
        const QString path = engine.session->movieURL()->toLocalFile();

        const qmotest::ProbedMovie movie = qmotest::probeMovie(path);
        ASSERT_TRUE(movie.ok);
        ASSERT_EQ(movie.ofType(QStringLiteral("video")).size(), 1u);
        ASSERT_EQ(movie.ofType(QStringLiteral("audio")).size(), 1u);
        EXPECT_EQ(movie.ofType(QStringLiteral("video"))[0].codec, choice.videoCodec);
        EXPECT_EQ(movie.ofType(QStringLiteral("audio"))[0].codec, choice.audioCodec);
        EXPECT_EQ(movie.ofType(QStringLiteral("video"))[0].size, QSize(1280, 720));
        EXPECT_NEAR(movie.durationSeconds, recorded, 0.1);

        const std::vector<qint64> onsets = tickOnsets(decodedAudio(path));
        // About 2.4 seconds at four ticks a second give nine or ten onsets. Six is a lower bound
        // that still leaves several intervals on both sides of the pause.
        ASSERT_GE(onsets.size(), 6u);
        // Each interval may be off by one sample. A pause of 700 ms cuts out 2.8 periods, so the
        // interval across it comes out at 50 or 300 ms instead of 250, and exactly one irregular
        // interval is expected. A second one would mean samples lost or doubled elsewhere.
        int irregular = 0;
        for (size_t index = 1; index < onsets.size(); ++index)
            if (std::abs(onsets[index] - onsets[index - 1] - choice.period) > 1)
                ++irregular;
        EXPECT_EQ(irregular, 1) << "only the pause may shorten a period";
    }
}

} // namespace

TEST(RecordingEngine, RecordsWithAPauseAsStandardMovie)
{
    recordWithAPause({Configuration::OutputChoice::standard, "h264", "aac", TickPeriod});
}

TEST(RecordingEngine, RecordsWithAPauseAsProResMovie)
{
    // Ticks 250 ms apart that lie 24,000 samples apart mean a track at 96 kHz, twice the rate of
    // the WAV that is played. The standard movie keeps 48 kHz and so 12,000 samples.
    recordWithAPause({Configuration::OutputChoice::proRes, "prores", "alac", 2 * TickPeriod});
}

// A pause given before any sample has come cannot replace the start: the movie is recorded all the same.
// Microphones differ: one delivers in bursts of seconds, others run at another rate or format, or wake
// from suspension when the recording opens them. Every one records the whole recorded time.
TEST(RecordingEngine, RecordsEveryKindOfMicrophoneWhole)
{
    Engine engine;
    const QString tone = engine.folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(PulseTestServer::writeToneWav(tone, 660.0, 30.0));
    const auto feed = engine.pulse.server->startPlaying(tone);
    QList<Configuration::AudioDeviceConfig> microphones;
    for (const QString& kind : PulseTestServer::MicrophoneKinds)
        microphones.append({kind, 1.0f});
    // The registry learns of the server's devices asynchronously. The configuration is set only
    // once each kind is listed, because the setup below must have an entry for each of them right
    // away.
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::all_of(PulseTestServer::MicrophoneKinds, [](const QString& kind) {
            return CaptureDeviceRegistry::shared().device(kind) != nullptr;
        });
    }));
    engine.session->setConfiguration(configuration(std::nullopt, microphones));
    // A reference into the live setup, so the wait below sees connections and levels as they
    // change. It must not be used after a change of configuration.
    const auto& devices = engine.session->captureController().deviceSetup().audioDevices();
    ASSERT_EQ(devices.size(), size_t(microphones.size()));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::ranges::all_of(devices, [](const CaptureDeviceSetup::DeviceState& device) {
                return device.outputConnection &&
                       device.outputConnection->audioChannels().first()->averagePowerLevel() > -100;
            });
        },
        10s))
        << "not every microphone delivers: "
        << engine.pulse.server->pactl({"list", "short", "source-outputs"}).value().toStdString();
    // Starting only after each microphone has been heard keeps the first delivery of the slow ones
    // out of the measurement, so a short track means lost sound.
    ASSERT_TRUE(engine.session->startRecording());
    ASSERT_TRUE(engine.waitForRecorded(4.5));
    engine.session->stopRecording();
    const double recorded = engine.recordedSeconds();
    ASSERT_TRUE(waitUntil([&] { return engine.delegate.finished.has_value(); }));
    ASSERT_FALSE(engine.delegate.finished->has_value())
        << (*engine.delegate.finished)->localizedDescription().toStdString();

    const qmotest::ProbedMovie movie = qmotest::probeMovie(engine.session->movieURL()->toLocalFile());
    ASSERT_TRUE(movie.ok);
    const auto tracks = movie.ofType(QStringLiteral("audio"));
    ASSERT_EQ(tracks.size(), size_t(microphones.size()));
    // Tracks are expected in the order in which the microphones were configured, which lets the
    // index name the kind that failed. Each track is compared by itself, as the movie's overall
    // length would hide one that is too short.
    for (size_t index = 0; index < tracks.size(); ++index)
        EXPECT_NEAR(tracks[index].durationSeconds, recorded, 0.05)
            << PulseTestServer::MicrophoneKinds[qsizetype(index)].toStdString();
}

TEST(RecordingEngine, APauseBeforeTheFirstSampleIsQueuedBehindTheStart)
{
    Engine engine;
    engine.session->setConfiguration(configuration(CameraID, {}));
    ASSERT_TRUE(engine.session->startRecording());
    engine.session->pauseRecording();
    engine.session->resumeRecording();
    // Start, pause and resume are called back to back without waiting for a camera frame. At least
    // two actions still queued show that the pause did not take the place of the start.
    EXPECT_GE(engine.session->captureController().captureActions().size(), 2u);
    // The recorded time can reach a second only if the queued actions ran in order and the resume
    // ended the pause.
    ASSERT_TRUE(engine.waitForRecorded(1.0));
    engine.session->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return engine.delegate.finished.has_value(); }));
    EXPECT_FALSE(engine.delegate.finished->has_value());
    const qmotest::ProbedMovie movie = qmotest::probeMovie(engine.session->movieURL()->toLocalFile());
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.ofType(QStringLiteral("video")).size(), 1u);
    EXPECT_GT(movie.durationSeconds, 0.8);
}

// With nothing to record from, a stop (running or paused) is answered at once, never left pending.
TEST(RecordingEngine, AStopWithNoDevicesFinishesAtOnceWithAnError)
{
    Engine engine;
    engine.session->setConfiguration(configuration(std::nullopt, {}));
    for (const bool pauseFirst : {false, true}) {
        // Both rounds share one engine, so the first round's answer has to be cleared or the wait
        // in the second would succeed at once with the old report.
        engine.delegate.finished.reset();
        ASSERT_TRUE(engine.session->startRecording());
        if (pauseFirst)
            engine.session->pauseRecording();
        engine.session->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return engine.delegate.finished.has_value(); }));
        ASSERT_TRUE(engine.delegate.finished->has_value());
        EXPECT_EQ((*engine.delegate.finished)->code(), MediaErrors::NoMediaRecorded);
        EXPECT_EQ((*engine.delegate.finished)->localizedDescription(),
                  QStringLiteral("No media was recorded."));
        EXPECT_TRUE(engine.session->captureController().captureActions().empty());
        // Makes the session ready for another startRecording in the next round.
        engine.session->reset();
    }
}

// Every assignment of the configuration, of an equal value too, runs the whole change hook, which ends
// with the delegate; without a configuration only the delegate is told.
TEST(RecordingEngine, EveryConfigurationChangeRunsTheHook)
{
    Engine engine;
    const Configuration microphoneOnly = configuration(std::nullopt, {{Microphone, 0.5f}});
    engine.session->setConfiguration(microphoneOnly);
    engine.session->setConfiguration(microphoneOnly);
    // The second assignment has an equal value and still counts, so the total is 2. It then stays
    // 2 for the volumes, becomes 3 when the microphones are cleared and 4 when the configuration
    // is taken away.
    EXPECT_EQ(engine.delegate.configurationChanges, 2);
    EXPECT_EQ(engine.session->captureController().configuration(), microphoneOnly);
    EXPECT_EQ(engine.session->audioMonitor().monitoredDevicesByUID().size(), 1);
    // Volumes alone are no change: they reach the connection and the monitor, and nothing is told.
    engine.session->setInputVolumes(configuration(std::nullopt, {{Microphone, 0.25f}}));
    EXPECT_EQ(engine.delegate.configurationChanges, 2);
    EXPECT_EQ(engine.session->configuration()->audioDeviceConfigs[0].volume, 0.25f);
    // Refers to an entry in the setup's own list, which the modifyConfiguration below empties, so
    // it may be used only up to there.
    const auto& microphone = engine.session->captureController().deviceSetup().audioDevices().front();
    ASSERT_TRUE(microphone.outputConnection);
    EXPECT_EQ(microphone.outputConnection->audioChannels().first()->volume(), 0.25f);
    engine.session->modifyConfiguration([](Configuration& changed) { changed.audioDeviceConfigs.clear(); });
    EXPECT_EQ(engine.delegate.configurationChanges, 3);
    EXPECT_TRUE(engine.session->captureController().deviceSetup().audioDevices().empty());
    EXPECT_TRUE(engine.session->audioMonitor().monitoredDevicesByUID().isEmpty());
    engine.session->setConfiguration(std::nullopt);
    EXPECT_EQ(engine.delegate.configurationChanges, 4);
    EXPECT_TRUE(engine.session->captureController().configuration().has_value())
        << "steps 1 to 3 are skipped";
}

// A configured microphone is recorded again once its sound server is back, as after a restart; the
// loss is told once.
TEST(RecordingEngine, AMicrophoneIsRecordedAgainWhenItsSoundServerIsBack)
{
    Engine engine;
    engine.session->setConfiguration(configuration(CameraID, {{Microphone, 1.0f}}));
    const CaptureController& controller = engine.session->captureController();
    // Looks the device up anew on every call because the setup changes when the server goes and
    // comes back. A listed device is not enough: it must have an input, and that input must belong
    // to the capture session.
    const auto microphoneInSession = [&] {
        const auto& states = controller.deviceSetup().audioDevices();
        return std::any_of(states.begin(), states.end(), [&](const auto& state) {
            return state.deviceUID == Microphone && state.input &&
                   controller.session().inputs().contains(state.input);
        });
    };
    ASSERT_TRUE(microphoneInSession());

    ASSERT_TRUE(engine.pulse.server->stop());
    // The loss has to be seen before the server is started again. Otherwise the next wait could be
    // satisfied by the old input, and nothing would have been tested.
    ASSERT_TRUE(waitUntil([&] { return !microphoneInSession(); }));
    ASSERT_TRUE(engine.pulse.server->start());
    ASSERT_TRUE(waitUntil(microphoneInSession, 30s));
    EXPECT_EQ(engine.delegate.failures.size(), 1u);
    const QString ticks = engine.folder.filePath(QStringLiteral("ticks.wav"));
    ASSERT_TRUE(writeTickWav(ticks, 30));
    // Played only after the restart, so the sound comes through the new server and a level above
    // -100 shows that the rebuilt input really delivers.
    const auto feed = engine.pulse.server->startPlaying(ticks);
    EXPECT_TRUE(waitUntil([&] { return controller.audioLevelLeft() > -100; }, 10s))
        << "the microphone is heard";

    ASSERT_TRUE(engine.session->startRecording());
    ASSERT_TRUE(engine.waitForRecorded(1.0));
    engine.session->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return engine.delegate.finished.has_value(); }));
    ASSERT_FALSE(engine.delegate.finished->has_value());
    const qmotest::ProbedMovie movie = qmotest::probeMovie(engine.session->movieURL()->toLocalFile());
    EXPECT_EQ(movie.ofType(QStringLiteral("video")).size(), 1u);
    EXPECT_EQ(movie.ofType(QStringLiteral("audio")).size(), 1u);
}

// A discard stops the old pipelines before it returns: the movie stops growing at once, the old
// controller reports nothing, and the next controller opens the same camera.
TEST(RecordingEngine, DiscardTearsDownAndTheSameCameraOpensAgain)
{
    Engine engine;
    engine.session->setConfiguration(configuration(CameraID, {{Microphone, 1.0f}}));
    ASSERT_TRUE(engine.session->startRecording());
    ASSERT_TRUE(engine.waitForRecorded(1.0));
    // By its end, not its address: the next controller may be made where the old one was.
    const QPointer<CaptureController> old = &engine.session->captureController();
    // The cancel follows the stop with no wait between, so the finish of the stop is still
    // outstanding. The discard must swallow it, which is why the delegate is expected to have
    // heard nothing at the end.
    engine.session->stopRecording();
    engine.session->cancelRecording();
    EXPECT_TRUE(old.isNull()) << "the old controller lives on";
    const QString path = engine.session->movieURL()->toLocalFile();
    // The size is taken right after the cancel returns and compared at the end. Writing that goes
    // on in the background would make the file grow in between.
    const qint64 size = QFileInfo(path).size();
    engine.session->reset();
    ASSERT_TRUE(engine.session->captureController().deviceSetup().camera().has_value());
    EXPECT_TRUE(engine.session->captureController().deviceSetup().camera()->outputConnection);
    // Ten new frames prove that the camera was released and opened again, and they give an old
    // pipeline, were it still alive, time to write or report.
    ASSERT_TRUE(engine.waitForPreviewFrames(10));
    // The next controller makes frames at the canvas's size too: 720p fitted into it.
    EXPECT_EQ(engine.session->preview().latestFrame().size(), QSize(320, 180));
    // Runs what is still queued on the main queue first, so a late report from the old controller
    // would be seen by the check below.
    drainMainQueue();
    EXPECT_FALSE(engine.delegate.finished.has_value()) << "the discarded controller reported";
    EXPECT_EQ(QFileInfo(path).size(), size) << "the old writer still writes";
}

TEST(RecordingEngine, LevelRules)
{
    // One row of input and the expected pair of levels. An empty outer list means no connection at
    // all, while an empty inner list stands for a video connection, which has no audio channels.
    struct Case {
        const char* name;
        std::vector<std::vector<double>> connections; // per connection, each channel's average power
        float left, right;
    };
    const std::vector<Case> cases{
        {"no audio connection", {}, -240.0f, -240.0f},
        {"video adds nothing", {{}}, -240.0f, -240.0f},
        {"mono feeds both", {{-20}}, -20.0f, -20.0f},
        {"stereo: channel 0 left, 1 right", {{-10, -30}}, -10.0f, -30.0f},
        {"the loudest of each side", {{-50}, {-40, -60}}, -40.0f, -50.0f},
        {"silence at the channel floor", {{-1000, -1000}}, -160.0f, -160.0f},
    };
    // The connections are built by hand around a source that yields an empty element, so the rule
    // is checked on numbers alone, without any capture running.
    auto output = MovieFileOutput::create();
    for (const Case& test : cases) {
        QList<std::shared_ptr<CaptureConnection>> connections;
        for (const auto& channels : test.connections) {
            const auto input = CaptureDeviceInput::createWithSource(
                QStringLiteral("source"), channels.empty() ? MediaType::Video : MediaType::Audio,
                [] { return ElementRef(); }, int(channels.size()));
            auto connection = std::make_shared<CaptureConnection>(input->ports(), output);
            for (size_t index = 0; index < channels.size(); ++index)
                connection->audioChannels()[qsizetype(index)]->updateLevels(channels[index], channels[index]);
            connections << connection;
        }
        // Each side takes the loudest value over all connections, and a mono channel counts for
        // both. For {-50} and {-40, -60} the left is max(-50, -40) = -40 and the right is max(-50,
        // -60) = -50.
        const CaptureController::Levels levels = CaptureController::audioLevels(connections);
        EXPECT_EQ(levels.left, test.left) << test.name;
        EXPECT_EQ(levels.right, test.right) << test.name;
    }
}

namespace {

// RMS of what a sink plays, relative to full scale, over 400 ms after 300 ms are let pass.
double sinkLevel(const QString& sink)
{
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    QByteArray bytes;
    // Sizes in bytes of 16-bit mono: 28,800 to skip and 38,400 to measure, which is 19,200
    // samples. Skipping keeps the start of the stream out of the average.
    constexpr int Skip = 48000 * 2 * 3 / 10, Take = 48000 * 2 * 4 / 10;
    waitUntil([&] {
        parec.waitForReadyRead(50);
        bytes += parec.readAllStandardOutput();
        return bytes.size() >= Skip + Take;
    });
    // parec records until it is stopped, so it is killed once enough has come or the wait has run
    // out.
    parec.kill();
    parec.waitForFinished();
    if (bytes.size() < Skip + Take)
        return 0; // the monitor gave too little to measure
    double sum = 0;
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData() + Skip);
    for (int index = 0; index < Take / 2; ++index)
        sum += double(samples[index]) * samples[index];
    return std::sqrt(sum / (Take / 2)) / 32768.0;
}

// Lists the streams playing to a sink, joined by commas, or an empty string if there are none.
// Streams name their sink by index, so the name is looked up first: with sink 3 of that name, a
// stream line starting with 17 and 3 yields "17".
QString sinkInputsOn(const PulseTestServer& server, const QString& sink)
{
    const QString sinks =
        server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).value();
    QString index;
    for (const QString& line : sinks.split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), 1, 1) == sink)
            index = line.section(QLatin1Char('\t'), 0, 0);
    QStringList streams;
    const QString inputs =
        server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
            .value();
    for (const QString& line : inputs.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('\t'), 1, 1) == index)
            streams << line.section(QLatin1Char('\t'), 0, 0);
    return streams.join(QLatin1Char(','));
}

} // namespace

// The microphone plays to the sink chosen in the defaults at their volume; off stops the playback and
// keeps the inputs; no known sink plays silently.
TEST(RecordingEngine, MonitoringPlaysToTheChosenSinkAtItsVolume)
{
    Devices devices;
    const PulseTestServer& server = *devices.pulse.server;
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(PulseTestServer::writeToneWav(tone, 440, 120, 0.5));
    const auto feed = server.startPlaying(tone);
    const auto defaults = std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    AudioMonitor monitor(CaptureDeviceSetup::Devices::system(), defaults);

    // The monitor works from the stored defaults, so each step of this test changes a setting
    // first and then calls update to have it applied.
    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioKey, true);
    monitor.update({Microphone}, {1.0f});
    EXPECT_TRUE(monitor.session().isRunning());
    EXPECT_EQ(monitor.audioMonitoringOutput()->volume(), 0.0f) << "no output device chosen";

    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey,
                       PulseTestServer::SpeakersSink);
    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioVolumeKey, 1.0);
    monitor.update({Microphone}, {1.0f});
    ASSERT_TRUE(waitUntil([&] { return !sinkInputsOn(server, PulseTestServer::SpeakersSink).isEmpty(); }));
    // The stream is there before its first samples reach the sink.
    double full = 0;
    // One measurement may fall before the sound has reached the sink, and sinkLevel gives 0 when
    // it got too little, so it is repeated until a clear level shows.
    waitUntil([&] { return (full = sinkLevel(PulseTestServer::SpeakersSink)) > 0.1; },
              std::chrono::seconds(30));
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. At full volume the sink
    // should play it unchanged.
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.08);

    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioVolumeKey, 0.5);
    // The input is remembered to show that a change of volume alone leaves it in place rather than
    // opening the microphone anew.
    const auto* kept = monitor.monitoredDevicesByUID().value(Microphone).input.get();
    monitor.update({Microphone}, {1.0f});
    EXPECT_EQ(monitor.monitoredDevicesByUID().value(Microphone).input.get(), kept);
    double half = 0;
    // The new volume takes a moment to be heard, so the level is measured until it fits. Half the
    // volume must give half the amplitude, about 0.177.
    waitUntil([&] { return std::abs((half = sinkLevel(PulseTestServer::SpeakersSink)) - full / 2) <= 0.05; },
              std::chrono::seconds(30));
    EXPECT_NEAR(half, full / 2, 0.05);

    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioKey, false);
    monitor.update({Microphone}, {1.0f});
    EXPECT_FALSE(monitor.session().isRunning());
    EXPECT_EQ(monitor.monitoredDevicesByUID().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return sinkInputsOn(server, PulseTestServer::SpeakersSink).isEmpty(); }));

    monitor.update({}, {});
    EXPECT_TRUE(monitor.monitoredDevicesByUID().isEmpty());
    // One device with no volume to go with it: the call is ignored as a whole, so the list stays
    // empty as the update before left it.
    monitor.update({Microphone}, {});
    EXPECT_TRUE(monitor.monitoredDevicesByUID().isEmpty()) << "lists of different lengths change nothing";
}

// System audio turned on routes the computer's sound through the loopback device; once that setup
// runs, a change of the default output is undone, and turning system audio off gives the user's
// output back.
TEST(RecordingEngine, SystemAudioKeepsTheLoopbackDeviceTheDefaultOutputWhileOn)
{
    Engine engine;
    const PulseTestServer& server = *engine.pulse.server;
    // The test needs a known starting point, because the speakers are the output that must be
    // given back at the end.
    ASSERT_EQ(server.defaultSinkName(), PulseTestServer::SpeakersSink);
    ASSERT_TRUE(waitUntil([] {
        return CaptureDeviceSetup::systemRegistry().device(QuillmoteIdentifiers::LoopbackDeviceUID) !=
               nullptr;
    }));
    Configuration withSystemAudio = configuration(std::nullopt, {});
    withSystemAudio.systemAudio = true;
    withSystemAudio.systemAudioInputGain = 0.5f;
    engine.session->setConfiguration(withSystemAudio);
    ASSERT_TRUE(waitUntil([&] {
        return SystemAudioRecording::shared().setupState() == SystemAudioRecording::SetupState::running;
    }));
    EXPECT_EQ(server.defaultSinkName(), PulseTestServer::LoopbackSink);
    EXPECT_TRUE(engine.delegate.failures.empty());
    const auto& loopback = engine.session->captureController().deviceSetup().systemAudio();
    ASSERT_TRUE(loopback && loopback->outputConnection);
    EXPECT_EQ(loopback->outputConnection->audioChannels().first()->volume(), 0.5f);

    // Plays the part of a user who picks another output while system audio is on.
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), PulseTestServer::SpeakersSink}));
    ASSERT_TRUE(waitUntil([&] { return server.defaultSinkName() == PulseTestServer::LoopbackSink; }))
        << "the default output was not made the loopback device again";

    // A gain alone reaches the loopback's connection; nothing is set up again and no change is told.
    const int changes = engine.delegate.configurationChanges;
    // The input is copied because loopback refers to the setup's live state. Comparing with the
    // copy after the gain change shows that the same input is still in use.
    const auto input = loopback->input;
    Configuration louder = withSystemAudio;
    louder.systemAudioInputGain = 0.75f;
    engine.session->setInputVolumes(louder);
    EXPECT_EQ(engine.session->configuration()->systemAudioInputGain, 0.75f);
    EXPECT_EQ(loopback->outputConnection->audioChannels().first()->volume(), 0.75f);
    EXPECT_EQ(engine.session->captureController().deviceSetup().systemAudio()->input, input);
    EXPECT_EQ(engine.delegate.configurationChanges, changes);

    engine.session->modifyConfiguration(
        [](Configuration& configuration) { configuration.systemAudio = false; });
    // The setup state must be none as soon as the change returns, while the server's default
    // output follows a little later and is therefore waited for. From here on loopback must not be
    // used, as the setup no longer holds a system audio device.
    EXPECT_EQ(SystemAudioRecording::shared().setupState(), SystemAudioRecording::SetupState::none);
    EXPECT_FALSE(engine.session->captureController().deviceSetup().systemAudio().has_value());
    ASSERT_TRUE(waitUntil([&] { return server.defaultSinkName() == PulseTestServer::SpeakersSink; }));
}
