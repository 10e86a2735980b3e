#include "MediaTestSupport.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/MediaSettingsKeys.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;
using qmotest::PulseTestServer;
using Command = ScriptedRecorder::Command;

namespace {

constexpr qint64 Ms = 1'000'000;
constexpr int Rate = 48000;
// Not the pitch other tests play into the shared microphone.
constexpr double TonePitch = 1250.0;
constexpr double ToneAmplitude = 0.5;

std::shared_ptr<CaptureDeviceInput> microphoneInput(const QString& uniqueID)
{
    const bool listed =
        waitUntil([&] { return CaptureDeviceRegistry::shared().device(uniqueID) != nullptr; });
    if (!listed)
        return nullptr;
    auto input = CaptureDeviceInput::create(CaptureDeviceRegistry::shared().device(uniqueID));
    return input ? *input : nullptr;
}

// The amplitude of one frequency in the samples (Goertzel), relative to full scale.
double amplitudeAt(const std::vector<qint16>& samples, double frequency)
{
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / Rate);
    double previous = 0, beforePrevious = 0;
    for (const qint16 sample : samples) {
        const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

double rms(const std::vector<qint16>& samples)
{
    double sum = 0;
    for (const qint16 sample : samples)
        sum += (sample / 32768.0) * (sample / 32768.0);
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST(PulseMicrophone, RecordsWhatTheMicrophoneHears)
{
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    ASSERT_TRUE(PulseTestServer::writeToneWav(tone, TonePitch, 8.0, ToneAmplitude));
    const auto player = PulseTestServer::fixture().startPlaying(tone);
    ASSERT_TRUE(player);
    const auto microphone = microphoneInput(PulseTestServer::MicrophoneSource);
    const auto silent = microphoneInput(PulseTestServer::SilentMicrophoneSource);
    ASSERT_TRUE(microphone && silent);

    CaptureSession session;
    auto output = MovieFileOutput::create();
    ASSERT_TRUE(session.addOutput(output));
    for (const auto& input : {microphone, silent}) {
        ASSERT_TRUE(session.addInputWithNoConnections(input));
        auto connection = std::make_shared<CaptureConnection>(input->ports(), output);
        ASSERT_TRUE(session.addConnection(connection));
        output->setOutputSettings(
            {{FormatIDKey, AudioFormatLinearPCM}, {SampleRateKey, Rate}, {NumberOfChannelsKey, 2}},
            connection);
    }
    // Each sound server stream takes its time to deliver its first sound: record once both do.
    auto listener = std::make_shared<ScriptedRecorder>(QUrl(), std::vector<ScriptedRecorder::Step>{});
    output->setSampleDelegate(listener);
    session.startRunning();
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(listener->mutex);
        return listener->audioBuffers.size() == 2;
    }));
    auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(path),
        std::vector<ScriptedRecorder::Step>{{Command::Start, 100 * Ms}, {Command::Stop, 1600 * Ms}});
    ASSERT_TRUE(output->prepareRecording(QUrl::fromLocalFile(path)));
    output->setSampleDelegate(recorder);
    ASSERT_TRUE(recorder->waitUntilFinished());
    ASSERT_FALSE(recorder->error.has_value()) << recorder->error->localizedDescription().toStdString();

    const MovieInfo info = discover(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    ASSERT_EQ(info.audio.size(), size_t(2));
    const qint64 expectedSamples = qint64(gst_util_uint64_scale_int(
        recorder->commandTimes.at(1) - recorder->commandTimes.at(0), Rate, GST_SECOND));
    const std::vector<qint16> heard = decodeAudioTrack(path, 0);
    const std::vector<qint16> silence = decodeAudioTrack(path, 1);
    // A source the server wakes late (a loaded machine) is put back on the host clock by a few samples.
    const double tolerance = Rate / 2000.0; // half a millisecond
    EXPECT_NEAR(double(heard.size()), double(expectedSamples), tolerance);
    EXPECT_NEAR(double(silence.size()), double(expectedSamples), tolerance);

    const std::vector<qint16> middle(heard.begin() + Rate / 4, heard.end() - Rate / 4);
    EXPECT_NEAR(amplitudeAt(middle, TonePitch), ToneAmplitude, 0.05);
    EXPECT_LT(amplitudeAt(middle, TonePitch * 1.5), 0.02) << "no other pitch stands out";
    EXPECT_EQ(rms(silence), 0.0);
}

TEST(PulseMicrophone, ChannelPowerLevelsAreNumbersEvenInSilence)
{
    struct Case {
        const char* name;
        std::shared_ptr<CaptureDeviceInput> input;
        float volume;
        float expectedDecibels;
    };
    const double toneDecibels = 20 * std::log10(ToneAmplitude / std::sqrt(2.0));
    const Case cases[] = {
        {"silent microphone", microphoneInput(PulseTestServer::SilentMicrophoneSource), 1.0f,
         CaptureAudioChannel::MinimumPowerLevel},
        {"tone", toneMicrophone(QStringLiteral("tone"), ToneAmplitude, TonePitch), 1.0f, float(toneDecibels)},
        {"tone at half volume", toneMicrophone(QStringLiteral("half"), ToneAmplitude, TonePitch), 0.5f,
         float(toneDecibels + 20 * std::log10(0.5))},
        {"tone at no volume", toneMicrophone(QStringLiteral("muted"), ToneAmplitude, TonePitch), 0.0f,
         CaptureAudioChannel::MinimumPowerLevel},
    };
    CaptureSession session;
    auto output = MovieFileOutput::create();
    ASSERT_TRUE(session.addOutput(output));
    QList<std::shared_ptr<CaptureConnection>> connections;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.input) << c.name;
        ASSERT_TRUE(session.addInputWithNoConnections(c.input)) << c.name;
        auto connection = std::make_shared<CaptureConnection>(c.input->ports(), output);
        ASSERT_TRUE(session.addConnection(connection)) << c.name;
        for (const auto& channel : connection->audioChannels())
            channel->setVolume(c.volume);
        connections << connection;
    }
    // Silence reads as the floor from the start, so wait until every stream, the sound server's too,
    // has delivered a few of the level's 100 ms measuring intervals.
    auto listener = std::make_shared<ScriptedRecorder>(QUrl(), std::vector<ScriptedRecorder::Step>{});
    output->setSampleDelegate(listener);
    session.startRunning();
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(listener->mutex);
        return std::all_of(connections.begin(), connections.end(), [&](const auto& connection) {
            const auto& buffers = listener->audioBuffers[connection.get()];
            return !buffers.empty() && buffers.back().hostTime - buffers.front().hostTime >= 500 * Ms;
        });
    }));
    for (qsizetype index = 0; index < connections.size(); ++index) {
        const Case& c = cases[index];
        ASSERT_EQ(connections[index]->audioChannels().size(), c.input->audioChannelCount()) << c.name;
        for (const auto& channel : connections[index]->audioChannels())
            EXPECT_NEAR(channel->averagePowerLevel(), c.expectedDecibels, 0.5)
                << c.name << ", channel " << channel->index();
    }
}

namespace {

// Counts the reconfigure events that reach a sound server source, from its own debug output: linking
// a branch sends one up the chain, and a source that takes one before it first negotiates stays silent.
// Any thread may log; the count is atomic.
class SourceReconfigureWatch {
public:
    SourceReconfigureWatch()
    {
        gst_debug_set_active(TRUE);
        gst_debug_set_threshold_for_name("pulse", GST_LEVEL_DEBUG);
        // Called past the header's macro, which compares a function pointer with a void pointer.
        (gst_debug_add_log_function)(&SourceReconfigureWatch::log, this, nullptr);
    }
    ~SourceReconfigureWatch()
    {
        gst_debug_remove_log_function_by_data(this);
        gst_debug_unset_threshold_for_name("pulse");
    }
    SourceReconfigureWatch(const SourceReconfigureWatch&) = delete;
    SourceReconfigureWatch& operator=(const SourceReconfigureWatch&) = delete;

    int seen() const { return m_seen; }

private:
    static void log(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint,
                    GObject* object, GstDebugMessage* message, gpointer watch)
    {
        if (object && g_str_equal(gst_debug_category_get_name(category), "pulse") &&
            g_str_equal(G_OBJECT_TYPE_NAME(object), "GstPulseSrc") &&
            strstr(gst_debug_message_get(message), "reconfigure"))
            ++static_cast<SourceReconfigureWatch*>(watch)->m_seen;
    }

    std::atomic<int> m_seen{0};
};

} // namespace

TEST(PulseMicrophone, AMicrophoneAddedToARunningSessionDeliversAndIsNeverAskedToRenegotiate)
{
    const auto microphone = microphoneInput(PulseTestServer::MicrophoneSource);
    ASSERT_TRUE(microphone);
    const SourceReconfigureWatch watch;
    CaptureSession session;
    auto output = MovieFileOutput::create();
    ASSERT_TRUE(session.addOutput(output));
    auto listener = std::make_shared<ScriptedRecorder>(QUrl(), std::vector<ScriptedRecorder::Step>{});
    output->setSampleDelegate(listener);
    session.startRunning();
    ASSERT_TRUE(session.addInputWithNoConnections(microphone));
    auto connection = std::make_shared<CaptureConnection>(microphone->ports(), output);
    ASSERT_TRUE(session.addConnection(connection));
    EXPECT_TRUE(waitUntil([&] {
        const std::lock_guard lock(listener->mutex);
        return listener->audioBuffers[connection.get()].size() >= 10;
    }));
    EXPECT_EQ(watch.seen(), 0);
}
