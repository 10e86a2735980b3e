#include "MediaTestSupport.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/media/SampleBuffer.h"
#include "tests/support/MainQueue.h"
#include "tests/support/ManualHostClock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>

// A tracer that sees, on every thread, each element made or added to a bin and each state change.
struct TestBuildWatch {
    GstTracer parent;
};
struct TestBuildWatchClass {
    GstTracerClass parentClass;
};
G_DEFINE_TYPE(TestBuildWatch, test_build_watch, GST_TYPE_TRACER)
static void test_build_watch_class_init(TestBuildWatchClass*) {}
static void test_build_watch_init(TestBuildWatch*) {}

using namespace platform;
using namespace mediatest;
using Command = ScriptedRecorder::Command;
using namespace std::chrono_literals;

namespace {

constexpr qint64 Ms = 1'000'000;
constexpr int Rate = 48000;

QVariantMap pcmAudio()
{
    return {{FormatIDKey, AudioFormatLinearPCM}, {SampleRateKey, Rate}, {NumberOfChannelsKey, 1}};
}

QVariantMap aacAudio()
{
    return {{FormatIDKey, AudioFormatMPEG4AAC},
            {SampleRateKey, Rate},
            {NumberOfChannelsKey, 2},
            {EncoderBitRateKey, 131072}};
}

QVariantMap h264Video()
{
    return {{VideoCodecKey, VideoCodecTypeH264},
            {VideoColorPropertiesKey, QVariantMap{{VideoColorPrimariesKey, VideoColorPrimaries_ITU_R_709_2}}},
            {VideoCompressionPropertiesKey,
             QVariantMap{{VideoProfileLevelKey, VideoProfileLevelH264HighAutoLevel},
                         {VideoAllowFrameReorderingKey, true}}}};
}

// A running session: a test camera and tick microphones into one movie-file output.
struct RecordingRig {
    CaptureSession session;
    std::shared_ptr<MovieFileOutput> output = MovieFileOutput::create();
    QTemporaryDir folder;
    QString path;
    Status prepared;

    RecordingRig(int microphones, const QVariantMap& audioSettings, const QVariantMap& videoSettings,
                 qint64 tickInterval = 250 * Ms)
    {
        path = folder.filePath(QStringLiteral("movie.mov"));
        EXPECT_TRUE(session.addOutput(output));
        EXPECT_TRUE(session.addInput(testCamera(QStringLiteral("camera"))));
        output->setOutputSettings(videoSettings, output->connection(MediaType::Video));
        for (int index = 0; index < microphones; ++index) {
            auto microphone = tickMicrophone(QStringLiteral("mic%1").arg(index), tickInterval);
            EXPECT_TRUE(session.addInputWithNoConnections(microphone));
            auto connection = std::make_shared<CaptureConnection>(microphone->ports(), output);
            EXPECT_TRUE(session.addConnection(connection));
            output->setOutputSettings(audioSettings, connection);
        }
    }

    std::shared_ptr<ScriptedRecorder> record(std::vector<ScriptedRecorder::Step> steps)
    {
        auto recorder = std::make_shared<ScriptedRecorder>(QUrl::fromLocalFile(path), std::move(steps));
        prepared = output->prepareRecording(QUrl::fromLocalFile(path));
        output->setSampleDelegate(recorder);
        session.startRunning();
        return recorder;
    }
};

__extension__ typedef __int128 Wide;

// Which samples of a stream the movie keeps: a sample is kept when its capture time, its buffer's host
// time plus its index at the sample rate, lies in [start, pause) or [resume, stop).
std::vector<bool> keptSamples(const std::vector<ScriptedRecorder::AudioBuffer>& buffers,
                              const std::vector<qint64>& boundaries)
{
    std::vector<bool> kept;
    for (const ScriptedRecorder::AudioBuffer& buffer : buffers) {
        for (qint64 index = 0; index < buffer.frames; ++index) {
            // Compared in units of 1 / (rate * 1e9) s, so no rounding decides a boundary.
            const Wide time = Wide(buffer.hostTime) * Rate + Wide(index) * GST_SECOND;
            bool inside = false;
            for (size_t span = 0; span + 1 < boundaries.size(); span += 2)
                inside = inside ||
                         (time >= Wide(boundaries[span]) * Rate && time < Wide(boundaries[span + 1]) * Rate);
            kept.push_back(inside);
        }
    }
    return kept;
}

// Where each kept sample lands in the movie; -1 for a sample that is not kept.
std::vector<qint64> moviePositions(const std::vector<bool>& kept)
{
    std::vector<qint64> positions;
    qint64 next = 0;
    for (const bool isKept : kept)
        positions.push_back(isKept ? next++ : -1);
    return positions;
}

// The ticks of a decoded track that lie within the samples the commands kept. The movie may run on past
// them: a stop takes effect later than its sample when another track has already passed it, and it may be
// called from another track's sample before this one has handed over the samples ahead of the stop.
std::vector<qint64> ticksWithinWhatTheCommandsKept(const std::vector<qint16>& samples,
                                                   const std::vector<bool>& kept)
{
    const auto seen = qint64(std::count(kept.begin(), kept.end(), true));
    std::vector<qint64> ticks = tickPositions(samples);
    std::erase_if(ticks, [&](qint64 position) { return position >= seen; });
    return ticks;
}

// Whether each tick was found within `slack` samples of where it was recorded. A lossy codec may move the
// threshold crossing of a tick's first rise by a sample.
::testing::AssertionResult ticksMatch(const std::vector<qint64>& found, const std::vector<qint64>& expected,
                                      qint64 slack)
{
    const bool match = found.size() == expected.size() &&
                       std::equal(found.begin(), found.end(), expected.begin(),
                                  [&](qint64 a, qint64 b) { return std::abs(a - b) <= slack; });
    if (match)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "found " << ::testing::PrintToString(found) << ", recorded "
                                         << ::testing::PrintToString(expected) << ", slack " << slack;
}

// What was built or changed state inside sample callbacks, and whether a muxer has reached PLAYING.
struct BuildWatch {
    static inline thread_local bool insideCallback = false;
    static inline std::atomic<int> buildsInsideCallbacks{0};
    static inline std::atomic<bool> muxerPlaying{false};

    static void install()
    {
        static GstTracer* const tracer = [] {
            auto* made = GST_TRACER(g_object_new(test_build_watch_get_type(), nullptr));
            gst_tracing_register_hook(made, "element-new",
                                      G_CALLBACK(+[](GObject*, GstClockTime, GstElement*) {
                                          buildsInsideCallbacks += insideCallback;
                                      }));
            gst_tracing_register_hook(made, "bin-add-pre",
                                      G_CALLBACK(+[](GObject*, GstClockTime, GstBin*, GstElement*) {
                                          buildsInsideCallbacks += insideCallback;
                                      }));
            gst_tracing_register_hook(
                made, "element-change-state-pre",
                G_CALLBACK(+[](GObject*, GstClockTime, GstElement* element, GstStateChange change) {
                    buildsInsideCallbacks += insideCallback;
                    GstElementFactory* factory = gst_element_get_factory(element);
                    if (change == GST_STATE_CHANGE_PAUSED_TO_PLAYING && factory &&
                        g_str_equal(GST_OBJECT_NAME(factory), "qtmux"))
                        muxerPlaying = true;
                }));
            return made;
        }();
        Q_UNUSED(tracer);
        buildsInsideCallbacks = 0;
        muxerPlaying = false;
    }
};

// Hands every sample to the recorder with the watch on.
class WatchedDelegate : public CaptureFileOutputDelegate {
public:
    explicit WatchedDelegate(std::shared_ptr<ScriptedRecorder> recorder)
        : m_recorder(std::move(recorder))
    {}
    void captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sample,
                                            CaptureConnection& connection) override
    {
        BuildWatch::insideCallback = true;
        m_recorder->captureOutputDidOutputSampleBuffer(output, sample, connection);
        BuildWatch::insideCallback = false;
    }

private:
    std::shared_ptr<ScriptedRecorder> m_recorder;
};

// A live test microphone of 10 ms buffers whose streaming thread the test can hold, as on a machine too
// loaded to keep up: once held, each buffer waits until the test lets it through.
class HeldMicrophone {
public:
    HeldMicrophone()
        : input(CaptureDeviceInput::createWithSource(
              QStringLiteral("held"), MediaType::Audio,
              [state = m_state] {
                  ElementRef source = makeElement("audiotestsrc");
                  g_object_set(source.get(), "is-live", TRUE, "samplesperbuffer", 480, nullptr);
                  const PadRef pad = PadRef::adopt(gst_element_get_static_pad(source.get(), "src"));
                  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, waitForTurn,
                                    new std::shared_ptr<State>(state), // owned by the probe
                                    [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
                  return source;
              },
              1))
    {}
    ~HeldMicrophone() { release(); }

    void hold()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->held = true;
    }
    // Returns once the source has pushed the buffers into the session and waits for its next turn.
    bool letThrough(int buffers)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->allowance += buffers;
        m_state->waiting = false;
        m_state->turn.notify_all();
        return m_state->passed.wait_for(lock, 10s, [&] { return m_state->waiting; });
    }
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->held = false;
        m_state->turn.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable turn;
        std::condition_variable passed;
        bool held = false;
        bool waiting = false; // held with no allowance left
        int allowance = 0;
    };

    static GstPadProbeReturn waitForTurn(GstPad*, GstPadProbeInfo*, gpointer data)
    {
        State& state = **static_cast<std::shared_ptr<State>*>(data);
        std::unique_lock lock(state.mutex);
        if (state.held && state.allowance == 0) {
            state.waiting = true;
            state.passed.notify_all();
        }
        state.turn.wait(lock, [&] { return !state.held || state.allowance > 0; });
        if (state.held)
            --state.allowance;
        return GST_PAD_PROBE_OK;
    }

    const std::shared_ptr<State> m_state = std::make_shared<State>();

public:
    const std::shared_ptr<CaptureDeviceInput> input;
};

// A camera and a held microphone into an output whose watchdogs run on a manual clock. The microphone
// is held half a second into the recording, well before the stop.
struct WatchdogRig {
    ManualHostClock clock;
    CaptureSession session;
    std::shared_ptr<MovieFileOutput> output = MovieFileOutput::create(clock, clock);
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("movie.mov"));
    HeldMicrophone microphone; // let go before the session stops
    std::shared_ptr<ScriptedRecorder> recorder;

    explicit WatchdogRig(qint64 stopAfterNs)
    {
        EXPECT_TRUE(session.addOutput(output));
        EXPECT_TRUE(session.addInput(testCamera(QStringLiteral("camera"))));
        EXPECT_TRUE(session.addInput(microphone.input));
        output->setOutputSettings(h264Video(), output->connection(MediaType::Video));
        output->setOutputSettings(
            {{FormatIDKey, AudioFormatLinearPCM}, {SampleRateKey, Rate}, {NumberOfChannelsKey, 2}},
            output->connection(MediaType::Audio));
        recorder = std::make_shared<ScriptedRecorder>(
            QUrl::fromLocalFile(path),
            std::vector<ScriptedRecorder::Step>{{Command::Start, 300 * Ms}, {Command::Stop, stopAfterNs}});
        EXPECT_TRUE(output->prepareRecording(QUrl::fromLocalFile(path)));
        output->setSampleDelegate(recorder);
        session.startRunning();
        EXPECT_TRUE(waitUntil([&] {
            const std::lock_guard lock(recorder->mutex);
            const auto& buffers = recorder->audioBuffers;
            return !recorder->commandTimes.empty() && !buffers.empty() &&
                   buffers.begin()->second.back().hostTime - recorder->commandTimes.front() >= 500 * Ms;
        }));
        microphone.hold();
        // The recorder lets go of the output once its stop has run.
        EXPECT_TRUE(waitUntil([&] { return output->sampleDelegate() == nullptr; }));
    }
};

} // namespace

// A prepared recording is built and running before its start; starting it from the sample callback
// only flips a switch: nothing is made, added or changes state on the streaming thread.
TEST(MovieFileOutput, APreparedStartBuildsNothingInsideTheSampleCallback)
{
    MediaFramework::initialize();
    BuildWatch::install();
    RecordingRig rig(1, aacAudio(), h264Video());
    const QUrl url = QUrl::fromLocalFile(rig.path);
    ASSERT_TRUE(rig.output->prepareRecording(url));
    rig.session.startRunning();
    ASSERT_TRUE(QTest::qWaitFor([] { return BuildWatch::muxerPlaying.load(); }, 10000));
    EXPECT_FALSE(rig.output->isRecording());

    auto recorder = std::make_shared<ScriptedRecorder>(
        url, std::vector<ScriptedRecorder::Step>{{Command::Start, 200 * Ms}, {Command::Stop, 900 * Ms}});
    rig.output->setSampleDelegate(std::make_shared<WatchedDelegate>(recorder));
    ASSERT_TRUE(recorder->waitUntilFinished());
    EXPECT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();
    EXPECT_EQ(BuildWatch::buildsInsideCallbacks.load(), 0);
    const MovieInfo info = discover(rig.path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_NEAR(info.durationSeconds, 0.7, 0.1);
}

// Starts an unprepared recording from the first sample callback and stops it in the same callback,
// before the main thread can have built it.
class StartThenStopAtOnce : public CaptureFileOutputDelegate, public CaptureFileOutputRecordingDelegate {
public:
    explicit StartThenStopAtOnce(QUrl url)
        : m_url(std::move(url))
    {}
    void captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer&,
                                            CaptureConnection&) override
    {
        if (m_done.exchange(true))
            return;
        output.startRecording(m_url, self.lock());
        output.stopRecording();
    }
    void captureOutputDidFinishRecording(MovieFileOutput&, const QUrl&,
                                         const QList<std::shared_ptr<CaptureConnection>>&,
                                         const std::optional<Error>& finishError) override
    {
        ++finishes;
        error = finishError;
    }

    std::weak_ptr<StartThenStopAtOnce> self;
    int finishes = 0;
    std::optional<Error> error;

private:
    const QUrl m_url;
    std::atomic<bool> m_done = false;
};

TEST(MovieFileOutput, AStopBeforeAnUnpreparedStartCouldRunEndsThatRecording)
{
    RecordingRig rig(1, pcmAudio(), h264Video());
    auto delegate = std::make_shared<StartThenStopAtOnce>(QUrl::fromLocalFile(rig.path));
    delegate->self = delegate;
    rig.output->setSampleDelegate(delegate);
    rig.session.startRunning();
    ASSERT_TRUE(waitUntil([&] { return delegate->finishes > 0; }));
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_TRUE(delegate->error.has_value()) << "a recording that never began is no success";
    drainMainQueue();
    EXPECT_FALSE(rig.output->isRecording()) << "the start must not run after its stop";
    rig.session.stopRunning();
}

TEST(MovieFileOutput, TicksLandAtTheirSamplesAcrossStartPauseResumeStop)
{
    RecordingRig rig(2, pcmAudio(), h264Video(), 130 * Ms);
    auto recorder = rig.record({{Command::Start, 400 * Ms},
                                {Command::Pause, 1100 * Ms},
                                {Command::Resume, 1650 * Ms},
                                {Command::Stop, 2300 * Ms}});
    ASSERT_TRUE(recorder->waitUntilFinished());
    EXPECT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();

    const std::vector<qint64> boundaries = recorder->commandTimes;
    ASSERT_EQ(boundaries.size(), size_t(4));

    int track = 0;
    for (const auto& connection : rig.output->connections()) {
        if (connection->mediaType() != MediaType::Audio)
            continue;
        const std::vector<bool> kept = keptSamples(recorder->audioBuffers[connection.get()], boundaries);
        const std::vector<qint64> positions = moviePositions(kept);
        // A span may begin inside a tick, which then reads as one more onset at its first sample.
        std::vector<qint64> cuts;
        for (size_t index = 0; index < kept.size(); ++index)
            if (kept[index] && (index == 0 || !kept[index - 1]))
                cuts.push_back(positions[index]);
        auto awayFromCuts = [&](qint64 position) {
            return std::none_of(cuts.begin(), cuts.end(),
                                [&](qint64 cut) { return position >= cut && position < cut + 400; });
        };

        std::vector<qint64> expected;
        for (qint64 onset : recorder->tickOnsetSamples(connection.get()))
            if (size_t(onset) < positions.size() && positions[size_t(onset)] >= 0 &&
                awayFromCuts(positions[size_t(onset)]))
                expected.push_back(positions[size_t(onset)]);
        EXPECT_GE(expected.size(), size_t(6));
        const std::vector<qint16> samples = decodeAudioTrack(rig.path, track);
        std::vector<qint64> found;
        for (qint64 position : ticksWithinWhatTheCommandsKept(samples, kept))
            if (awayFromCuts(position))
                found.push_back(position);
        // Commands take effect at their sample unless another track has already passed it (on a loaded
        // machine); the output's own account of what it kept is then the reference. Each span may hold one
        // sample more or less than its length at the sample rate.
        const double recordedSamples = recorder->recordedAtStop.seconds() * Rate;
        EXPECT_NEAR(double(samples.size()), recordedSamples, 2.0) << "track " << track;
        EXPECT_EQ(found, expected) << "track " << track;
        ++track;
    }
    EXPECT_EQ(track, 2);
}

TEST(MovieFileOutput, WritesOneTrackPerConnectionWithTheirCodecs)
{
    struct Case {
        const char* name;
        QVariantMap audio;
        QVariantMap video;
        const char* audioCaps;
        const char* videoCaps;
    };
    const QVariantMap proResVideo{{VideoCodecKey, VideoCodecTypeProRes422}};
    const QVariantMap losslessAudio{
        {FormatIDKey, AudioFormatLossless}, {SampleRateKey, Rate}, {NumberOfChannelsKey, 2}};
    const Case cases[] = {{"standard", aacAudio(), h264Video(), "audio/mpeg", "video/x-h264"},
                          {"ProRes", losslessAudio, proResVideo, "audio/x-alac", "video/x-prores"}};
    for (const Case& c : cases) {
        RecordingRig rig(3, c.audio, c.video);
        auto recorder = rig.record({{Command::Start, 300 * Ms}, {Command::Stop, 1300 * Ms}});
        ASSERT_TRUE(recorder->waitUntilFinished()) << c.name;
        EXPECT_FALSE(recorder->error.has_value()) << c.name;
        const MovieInfo info = discover(rig.path);
        ASSERT_TRUE(info.ok) << c.name << ": " << info.error.toStdString();
        ASSERT_EQ(info.video.size(), size_t(1)) << c.name;
        ASSERT_EQ(info.audio.size(), size_t(3)) << c.name;
        EXPECT_TRUE(info.video[0].caps.startsWith(QLatin1String(c.videoCaps)))
            << info.video[0].caps.toStdString();
        for (const TrackInfo& track : info.audio)
            EXPECT_TRUE(track.caps.startsWith(QLatin1String(c.audioCaps))) << track.caps.toStdString();
        EXPECT_NEAR(info.durationSeconds, 1.0, 0.1 + 1e-3) << c.name;
    }
}

// The AAC encoder's lead-in is marked in the edit list, so both decoders start at the first recorded
// sample: every tick decodes at the sample it was recorded at, and the video at its capture time.
TEST(MovieFileOutput, AacTicksDecodeAtTheirRecordedSamplesBesideTheVideo)
{
    RecordingRig rig(1, aacAudio(), h264Video(), 170 * Ms);
    auto recorder = rig.record({{Command::Start, 300 * Ms}, {Command::Stop, 1700 * Ms}});
    ASSERT_TRUE(recorder->waitUntilFinished());
    ASSERT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();
    const std::vector<qint64>& boundaries = recorder->commandTimes;
    ASSERT_EQ(boundaries.size(), size_t(2));

    const auto connection = rig.output->connection(MediaType::Audio);
    const std::vector<bool> kept = keptSamples(recorder->audioBuffers[connection.get()], boundaries);
    const std::vector<qint64> positions = moviePositions(kept);
    std::vector<qint64> expected;
    for (qint64 onset : recorder->tickOnsetSamples(connection.get()))
        if (size_t(onset) < positions.size() && positions[size_t(onset)] > 0)
            expected.push_back(positions[size_t(onset)]);
    ASSERT_GE(expected.size(), size_t(6));

    const std::vector<qint16> gstreamerSamples = decodeAudioTrack(rig.path, 0);
    EXPECT_TRUE(ticksMatch(ticksWithinWhatTheCommandsKept(gstreamerSamples, kept), expected, 1));
    // The edit list holds the exact length. The stop takes effect at its sample unless another track
    // has already passed it (on a loaded machine), so what the output counted is the reference.
    EXPECT_NEAR(double(gstreamerSamples.size()), recorder->recordedAtStop.seconds() * Rate, 2.0);
    const std::vector<qint16> ffmpegSamples = ffmpegAudioTrack(rig.path, 0);
    EXPECT_TRUE(ticksMatch(ticksWithinWhatTheCommandsKept(ffmpegSamples, kept), expected, 1));
    // ffmpeg hands out the last AAC frame whole.
    EXPECT_GE(ffmpegSamples.size(), gstreamerSamples.size());
    EXPECT_LT(ffmpegSamples.size(), gstreamerSamples.size() + 1024);

    const double videoCaptureOffset = double(recorder->firstVideoAfterStart - boundaries[0]) / GST_SECOND;
    EXPECT_NEAR(ffmpegFirstVideoFrameTime(rig.path), videoCaptureOffset, 0.001);
    EXPECT_NEAR(double(firstVideoFrameTime(rig.path)) / GST_SECOND, videoCaptureOffset, 0.001);
    // The movie runs on by at most a video frame and the sound encoder's last, padded frame.
    EXPECT_NEAR(ffprobe(rig.path).durationSeconds, double(gstreamerSamples.size()) / Rate,
                1.0 / 30.0 + 1024.0 / Rate + 1e-3);
}

TEST(MovieFileOutput, AnUnwritableDestinationFinishesWithAnError)
{
    RecordingRig rig(1, pcmAudio(), h264Video());
    rig.path = QStringLiteral("/proc/no-such-folder/movie.mov");
    auto recorder = rig.record({{Command::Start, 100 * Ms}});
    ASSERT_TRUE(recorder->waitUntilFinished());
    ASSERT_TRUE(recorder->error.has_value());
    EXPECT_EQ(recorder->error->code(), MediaErrors::CannotWriteFile);
    EXPECT_FALSE(rig.output->isRecording());
}

TEST(MovieFileOutput, ABranchSilentAfterTheStopIsEndedWhenTheWatchdogsClockMovesOn)
{
    WatchdogRig rig(1500 * Ms);
    // The held microphone cannot reach the stop, so its track, and the movie, wait for the watchdog.
    EXPECT_TRUE(rig.output->isRecording());
    rig.clock.advance(3s);
    ASSERT_TRUE(rig.recorder->waitUntilFinished());
    EXPECT_FALSE(rig.recorder->error.has_value())
        << rig.recorder->error->localizedDescription().toStdString();
    const MovieInfo info = discover(rig.path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.video.size(), size_t(1));
    EXPECT_EQ(info.audio.size(), size_t(1));
}

TEST(MovieFileOutput, ARecordingThatStillReachesTheFileIsNotForcedToFinish)
{
    WatchdogRig rig(3300 * Ms);
    // The microphone catches up 0.4 s at a time (more than the file sink buffers) while the clock moves
    // on two seconds each time, past the idle limit in all.
    for (int step = 0; step < 5; ++step) {
        const qint64 size = QFileInfo(rig.path).size();
        ASSERT_TRUE(rig.microphone.letThrough(40)) << "step " << step;
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(rig.path).size() > size; })) << "step " << step;
        rig.clock.advance(2s);
    }
    EXPECT_TRUE(rig.output->isRecording());
    rig.microphone.release();
    ASSERT_TRUE(rig.recorder->waitUntilFinished());
    EXPECT_FALSE(rig.recorder->error.has_value())
        << rig.recorder->error->localizedDescription().toStdString();
    // Nothing of the late track was cut.
    const double audioSeconds = double(decodeAudioTrack(rig.path, 0).size()) / Rate;
    EXPECT_NEAR(audioSeconds, rig.recorder->recordedAtStop.seconds(), 0.05);
}

// A stopped recording whose file keeps growing but never reaches its end is still answered, with an
// error, once the deadline after the stop has passed; the movie holds what was indexed.
TEST(MovieFileOutput, AStopThatNeverEndsIsAnsweredAfterItsDeadline)
{
    // Held from about 0.5 s on and stopped at 8 s, the microphone has far more to catch up than the
    // 0.4 s it is let through for every 2 s of the clock.
    WatchdogRig rig(8000 * Ms);
    for (int step = 0; step < 16 && !rig.recorder->finished; ++step) {
        const qint64 size = QFileInfo(rig.path).size();
        ASSERT_TRUE(rig.microphone.letThrough(40)) << "step " << step;
        // The end is reported once the finished movie's edits are done, on a worker.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(rig.path).size() > size || rig.recorder->finished; }))
            << "step " << step;
        rig.clock.advance(2s);
        drainMainQueue();
    }
    ASSERT_TRUE(rig.recorder->waitUntilFinished());
    ASSERT_TRUE(rig.recorder->error.has_value()) << "the late track was still let finish";
    EXPECT_EQ(rig.recorder->error->code(), MediaErrors::RecordingDidNotFinish);
    rig.microphone.release();
    const MovieInfo info = discover(rig.path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.video.size(), size_t(1));
}

// A microphone that never delivers during the recording once left a track without a format, and
// players refused the whole movie; the movie keeps the camera's track and plays.
TEST(MovieFileOutput, AConnectionThatDeliversNothingLeavesNoTrack)
{
    ManualHostClock clock;
    CaptureSession session;
    auto output = MovieFileOutput::create(clock, clock);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    HeldMicrophone microphone;
    microphone.hold();
    ASSERT_TRUE(session.addOutput(output));
    ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"))));
    ASSERT_TRUE(session.addInput(microphone.input));
    output->setOutputSettings(h264Video(), output->connection(MediaType::Video));
    output->setOutputSettings(aacAudio(), output->connection(MediaType::Audio));
    auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(path),
        std::vector<ScriptedRecorder::Step>{{Command::Start, 200 * Ms}, {Command::Stop, 900 * Ms}});
    ASSERT_TRUE(output->prepareRecording(QUrl::fromLocalFile(path)));
    output->setSampleDelegate(recorder);
    session.startRunning();
    ASSERT_TRUE(waitUntil([&] { return output->sampleDelegate() == nullptr; }));
    clock.advance(3s); // the silent track's watchdog ends it
    ASSERT_TRUE(recorder->waitUntilFinished());
    EXPECT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();
    microphone.release();

    const MovieInfo info = discover(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.video.size(), size_t(1));
    EXPECT_TRUE(info.audio.empty());
    const FfprobeInfo probed = ffprobe(path);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    EXPECT_EQ(probed.videoStreams, 1);
    EXPECT_EQ(probed.audioStreams, 0);
    EXPECT_NEAR(probed.durationSeconds, 0.7, 0.1);
}

// A pause and a resume at the start's own instant once left a movie without a single sample.
TEST(MovieFileOutput, APauseAndResumeAtTheStartsInstantRecordEverythingAfter)
{
    RecordingRig rig(1, aacAudio(), h264Video());
    auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(rig.path),
        std::vector<ScriptedRecorder::Step>{{Command::Start, 200 * Ms}, {Command::Stop, 1200 * Ms}});
    recorder->afterStart = [](MovieFileOutput& output) {
        output.pauseRecording();
        output.resumeRecording();
    };
    ASSERT_TRUE(rig.output->prepareRecording(QUrl::fromLocalFile(rig.path)));
    rig.output->setSampleDelegate(recorder);
    rig.session.startRunning();
    ASSERT_TRUE(recorder->waitUntilFinished());
    EXPECT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();
    const MovieInfo info = discover(rig.path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    const FfprobeInfo probed = ffprobe(rig.path);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    EXPECT_EQ(probed.videoStreams, 1);
    EXPECT_EQ(probed.audioStreams, 1);
    EXPECT_NEAR(probed.durationSeconds, 1.0, 0.1);
}
