/*
 * Runs whole exports on movies generated or recorded into a temporary folder, then probes the
 * written files for size, codecs, tracks and length. A test builds a source, obtains a session for
 * a preset and file type, and starts it; the completion arrives later on the main thread, after
 * which status, error and progress are read. Completions are counted, so a missing or repeated one
 * shows. Refusals come in two places: an unusable source or preset yields no session, while output
 * problems appear as a failed export.
 */
#include "MediaTestSupport.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/MediaSettingsKeys.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TestMovie.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace mediatest;
using namespace qmotest;
using ExportStatus = AssetExportSession::Status;
using Command = ScriptedRecorder::Command;

namespace {

constexpr qint64 Ms = 1'000'000;
constexpr double VideoFrameSeconds = 1.0 / 30;
// Two milliseconds, far below the 33 of a video frame, so a track that gains or loses a single
// frame fails.
constexpr double TrackSlackSeconds = 0.002;

// Threads that keep cores busy until stopped, and never longer than a minute.
class CpuLoad {
public:
    // The deadline is taken once and copied into each thread, so all of them end together even if
    // nobody stops them.
    explicit CpuLoad(int threads)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int index = 0; index < threads; ++index)
            m_threads.emplace_back([this, deadline] {
                // Volatile makes every addition a real memory access, so the compiler can't drop
                // the loop as useless work.
                volatile quint64 spin = 0;
                // Flag and clock are looked at once per 100000 steps, so the thread mostly
                // computes. Relaxed order is enough because the flag protects no other data, and
                // stopping waits through join.
                while (!m_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
                    for (int step = 0; step < 100000; ++step)
                        spin = spin + quint64(step);
            });
    }
    // Destroying a thread that is still joinable would end the program, so a test left early by a
    // failed ASSERT must still join them here.
    ~CpuLoad() { stop(); }
    // The threads hold a pointer to this object, so it must stay at one address while they run.
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    // May run twice, once from a test and once from the destructor; a joined thread is no longer
    // joinable and is skipped.
    void stop()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

// Records how often and on which thread an export reports its end. The handler points back to this
// object, which must therefore stay in place until the last call has come. The counter is plain
// because the calls are expected on the main thread, and one call elsewhere leaves the flag false
// for good.
struct Completions {
    int count = 0;
    bool allOnMainThread = true;

    std::function<void()> handler()
    {
        return [this] {
            ++count;
            allOnMainThread =
                allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

class AssetExportSessionTest : public testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    // Each entry in audioChannels makes one audio track with that many channels, so {1, 2} gives a
    // mono and a stereo track. The file name holds just the size, so a test needs different sizes
    // for sources it wants to keep side by side.
    QString movie(QSize size, double seconds, const std::vector<int>& audioChannels)
    {
        const QString file = path(QStringLiteral("source-%1x%2.mov").arg(size.width()).arg(size.height()));
        EXPECT_TRUE(makeTestMovie(file, size, seconds, audioChannels));
        return file;
    }

    // Returns null after recording the failure, so callers assert the pointer before they use it.
    std::shared_ptr<AssetExportSession> session(const QString& source, const QString& preset,
                                                const QString& type)
    {
        auto made =
            AssetExportSession::create(std::make_shared<UrlAsset>(QUrl::fromLocalFile(source)), preset, type);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : qPrintable(made.error().localizedFailureReason()));
        return made.ok() ? made.value() : nullptr;
    }

    // Exports and waits for the completion, then for anything queued after it.
    Completions exportTo(const std::shared_ptr<AssetExportSession>& export_, const QString& output)
    {
        Completions completions;
        export_->setOutputURL(QUrl::fromLocalFile(output));
        export_->exportAsynchronously(completions.handler());
        EXPECT_TRUE(waitUntil([&] { return completions.count > 0; }));
        // A second completion waiting in the queue would run here and raise the count to two.
        drainMainQueue();
        return completions;
    }

    QTemporaryDir folder;
};

TEST(AssetExportPresetTest, FitsWithinTheSizeKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        QSize source;
        std::optional<QSize> bounds;
        QSize expected;
    };
    // The smaller of the two side ratios sets the scale, capped at 1. For 1440x1080 in 1280x720
    // they are 0.889 and 0.667, so height decides and the width is 960. Sides are rounded to the
    // nearest pixel and then lowered to an even number: 800 × 2/3 = 533.3 becomes 533, then 532,
    // while 607.5 becomes 608 and stays.
    const Case cases[] = {
        {{1920, 1080}, QSize(1920, 1080), {1920, 1080}}, // exact fit
        {{1280, 720}, QSize(1920, 1080), {1280, 720}},   // never enlarged
        {{640, 480}, QSize(3840, 2160), {640, 480}},
        {{3840, 2160}, QSize(1920, 1080), {1920, 1080}}, // same aspect, smaller
        {{2560, 1440}, QSize(1920, 1080), {1920, 1080}},
        {{1440, 1080}, QSize(1280, 720), {960, 720}},   // 4:3 limited by height
        {{1920, 800}, QSize(1280, 720), {1280, 532}},   // wide limited by width, even height
        {{1080, 1920}, QSize(1920, 1080), {608, 1080}}, // portrait: 607.5 rounded and even
        {{641, 481}, QSize(1280, 720), {640, 480}},     // odd sides made even, not enlarged
        {{3000, 2000}, std::nullopt, {3000, 2000}},     // no bounds: the source size
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssetExportPreset::fittingSize(c.source, c.bounds), c.expected)
            << c.source.width() << "x" << c.source.height();
}

TEST(AssetExportPresetTest, PresetsSayWhatTheyWrite)
{
    const auto* proRes = AssetExportPreset::named(AssetExportPresetProRes422LPCM);
    ASSERT_NE(proRes, nullptr);
    // An unset maximum means no bounds, so this preset keeps the source size.
    EXPECT_FALSE(proRes->maximumSize);
    EXPECT_EQ(proRes->fileTypes, QStringList{FileTypeQuickTimeMovie});
    EXPECT_EQ(AssetExportPreset::named(AssetExportPreset1920x1080)->outputSize({3840, 2160}),
              QSize(1920, 1080));
    // An unknown name gives a null pointer rather than a default preset.
    EXPECT_EQ(AssetExportPreset::named("AssetExportPreset2560x1440"), nullptr);
    // Constant quality gets room for it: far above x264's 2 Mbit/s default at 1080p30.
    EXPECT_GE(AssetExportPreset::maximumVideoBitrateKbps({1920, 1080}, 30), 20000);
    // The ceiling has to grow with the picture at an equal frame rate.
    EXPECT_LT(AssetExportPreset::maximumVideoBitrateKbps({640, 480}, 30),
              AssetExportPreset::maximumVideoBitrateKbps({1280, 720}, 30));
}

TEST_F(AssetExportSessionTest, StandardPresetWritesH264AndAacTracksInMpeg4WithTheIndexFirst)
{
    struct Case {
        QSize source;
        QString preset;
        QSize expected;
    };
    const Case cases[] = {
        {{640, 480}, AssetExportPreset1280x720, {640, 480}},   // no upscale
        {{1440, 1080}, AssetExportPreset1280x720, {960, 720}}, // aspect-kept downscale
        {{1280, 720}, AssetExportPreset1920x1080, {1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        const QString source = movie(c.source, 1, {1, 2});
        const auto export_ = session(source, c.preset, FileTypeMPEG4);
        ASSERT_TRUE(export_);
        // The output size is known from the source and preset before anything is exported.
        EXPECT_EQ(export_->outputSize(), c.expected);
        // The source width keeps the names distinct. A repeated name would make the next export
        // fail, since an existing file is not overwritten.
        const QString output = path(QStringLiteral("out-%1.mp4").arg(c.source.width()));
        const Completions completions = exportTo(export_, output);
        EXPECT_EQ(completions.count, 1);
        EXPECT_TRUE(completions.allOnMainThread);
        // The message after << is evaluated just when the check fails, so error() is not
        // dereferenced on a completed export, which may have none.
        ASSERT_EQ(export_->status(), ExportStatus::Completed)
            << qPrintable(export_->error()->localizedFailureReason());
        EXPECT_FLOAT_EQ(export_->progress(), 1.0f);

        const ProbedMovie probed = probeMovie(output);
        ASSERT_TRUE(probed.ok);
        ASSERT_EQ(probed.ofType("video").size(), 1u);
        EXPECT_EQ(probed.ofType("video")[0].codec, "h264");
        EXPECT_EQ(probed.ofType("video")[0].size, c.expected);
        ASSERT_EQ(probed.ofType("audio").size(), 2u); // each track its own
        EXPECT_EQ(probed.ofType("audio")[0].codec, "aac");
        EXPECT_EQ(probed.ofType("audio")[0].channels, 1);
        EXPECT_EQ(probed.ofType("audio")[1].channels, 2);
        EXPECT_NEAR(probed.durationSeconds, 1.0, 0.1);
        EXPECT_TRUE(probed.formatName.contains("mp4"));
        const QStringList boxes = topLevelBoxes(output);
        // The index at the front, in space kept for it, where its edit is written too.
        ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat"));
        // A missing moov would have index -1 and pass this comparison, hence the check for both
        // boxes above.
        EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
        // The box right before the media data is what remains of the reserved space once the index
        // has been written into it.
        EXPECT_EQ(boxes[boxes.indexOf("mdat") - 1], "free") << qPrintable(boxes.join(' '));

        const MovieInfo discovered = discover(output);
        ASSERT_TRUE(discovered.ok) << qPrintable(discovered.error);
        EXPECT_EQ(discovered.video.size(), 1u);
        EXPECT_EQ(discovered.audio.size(), 2u);
    }
}

// The saved movie and each of its tracks last as long as the recording's, as ffprobe and GStreamer read
// them, also when the machine is busy while recording and saving. Each track also starts where the
// recording's does, and lasts as long to a few samples: only the movie may run on, by the sound encoder's
// last padded frame.
TEST_F(AssetExportSessionTest, SavingARecordingMadeUnderLoadKeepsItsLength)
{
    // hardware_concurrency may return 0 when it can't tell, so at least four threads run; 24 cores
    // give eight. The load starts before the recording and lasts through all three exports.
    CpuLoad load(int(std::max(4u, std::thread::hardware_concurrency() / 3)));
    const QString recording = path("recording.mov");
    ASSERT_TRUE(recordCameraAndMicrophone(recording, 2000 * Ms));
    const FfprobeInfo source = ffprobe(recording);
    ASSERT_TRUE(source.ok) << qPrintable(source.error);
    // One video and one audio stream. The count is asserted because the tracks are later compared
    // by position.
    ASSERT_EQ(source.streamDurations.size(), 2u);

    const std::pair<QString, QString> cases[] = {{AssetExportPreset1280x720, FileTypeMPEG4},
                                                 {AssetExportPreset1920x1080, FileTypeQuickTimeMovie},
                                                 {AssetExportPresetProRes422LPCM, FileTypeQuickTimeMovie}};
    for (const auto& [preset, type] : cases) {
        SCOPED_TRACE(preset.toStdString() + " " + type.toStdString());
        const auto export_ = session(recording, preset, type);
        ASSERT_TRUE(export_);
        const QString output =
            path(QStringLiteral("saved-%1.%2").arg(preset, type == FileTypeMPEG4 ? "mp4" : "mov"));
        exportTo(export_, output);
        ASSERT_EQ(export_->status(), ExportStatus::Completed);

        const FfprobeInfo saved = ffprobe(output);
        ASSERT_TRUE(saved.ok) << qPrintable(saved.error);
        // The whole movie may differ by up to one video frame, which leaves room for sound
        // padding. The tracks themselves get the much tighter limit below.
        EXPECT_NEAR(saved.durationSeconds, source.durationSeconds, VideoFrameSeconds);
        ASSERT_EQ(saved.streamDurations.size(), source.streamDurations.size());
        // Streams are matched by index, so the export must also keep the order of the recording's
        // tracks.
        for (size_t stream = 0; stream < saved.streamDurations.size(); ++stream) {
            EXPECT_NEAR(saved.streamStarts[stream], source.streamStarts[stream], TrackSlackSeconds)
                << "stream " << stream;
            EXPECT_NEAR(saved.streamDurations[stream], source.streamDurations[stream], TrackSlackSeconds)
                << "stream " << stream;
        }
        // Probing reads mostly headers, while a full decode also shows that the media data behind
        // them is intact.
        EXPECT_TRUE(ffmpegDecode(output).ok);
        const MovieInfo discovered = discover(output);
        ASSERT_TRUE(discovered.ok) << qPrintable(discovered.error);
        // The recording is measured by the same reader as the saved file, so differences in how
        // two readers define length don't count.
        EXPECT_NEAR(discovered.durationSeconds, discover(recording).durationSeconds, VideoFrameSeconds);
    }
    // A test that returns early leaves this to the destructor.
    load.stop();
}

TEST_F(AssetExportSessionTest, ProResPresetWritesProRes422AndLinearPcmAtTheSourceSize)
{
    // The height is above 720 and the aspect is 4:3, so a size limit borrowed from a smaller
    // preset would show in the result.
    const QString source = movie({1440, 1080}, 1, {2, 1, 1});
    const auto export_ = session(source, AssetExportPresetProRes422LPCM, FileTypeQuickTimeMovie);
    ASSERT_TRUE(export_);
    const QString output = path("out.mov");
    const Completions completions = exportTo(export_, output);
    EXPECT_EQ(completions.count, 1);
    ASSERT_EQ(export_->status(), ExportStatus::Completed);

    const ProbedMovie probed = probeMovie(output);
    ASSERT_TRUE(probed.ok);
    ASSERT_EQ(probed.ofType("video").size(), 1u);
    EXPECT_EQ(probed.ofType("video")[0].codec, "prores");
    // "Standard" is the profile name of plain ProRes 422, as opposed to its Proxy, LT and HQ
    // variants.
    EXPECT_EQ(probed.ofType("video")[0].profile, "Standard");
    EXPECT_EQ(probed.ofType("video")[0].size, QSize(1440, 1080));
    ASSERT_EQ(probed.ofType("audio").size(), 3u);
    // The prefix fixes 24-bit signed samples and accepts either byte order.
    for (const auto& audio : probed.ofType("audio"))
        EXPECT_TRUE(audio.codec.startsWith("pcm_s24")) << qPrintable(audio.codec);
    EXPECT_TRUE(probed.formatName.contains("mov"));
    const MovieInfo discovered = discover(output);
    ASSERT_TRUE(discovered.ok);
    EXPECT_EQ(discovered.audio.size(), 3u);
}

TEST_F(AssetExportSessionTest, ProResPresetKeepsHighRateAudioPlayableAt48kHz)
{
    // A recording's lossless 96 kHz audio: linear PCM at that rate would be stored as 30464 Hz.
    const QString source = path(QStringLiteral("source-96k.mov"));
    // The rate field of a QuickTime sound description has 16 bits for whole hertz, so 96000 would
    // wrap to 96000 - 65536 = 30464.
    ASSERT_TRUE(makeTestMovie(source, {320, 240}, 1, {2}, 96000, QStringLiteral("alac")));
    const auto export_ = session(source, AssetExportPresetProRes422LPCM, FileTypeQuickTimeMovie);
    ASSERT_TRUE(export_);
    const QString output = path("out-96k.mov");
    EXPECT_EQ(exportTo(export_, output).count, 1);
    ASSERT_EQ(export_->status(), ExportStatus::Completed);

    const ProbedMovie probed = probeMovie(output);
    ASSERT_TRUE(probed.ok);
    ASSERT_EQ(probed.ofType("audio").size(), 1u);
    EXPECT_EQ(probed.ofType("audio")[0].sampleRate, 48000);
    const MovieInfo discovered = discover(output);
    ASSERT_TRUE(discovered.ok) << qPrintable(discovered.error);
    ASSERT_EQ(discovered.audio.size(), 1u);
    // The length shows that the sound was resampled and not just relabelled: 96000 samples marked
    // as 48 kHz would last two seconds.
    EXPECT_NEAR(discovered.durationSeconds, 1.0, 0.1);
}

// A cancel ends the export once, later than the call, and removes the partial file: mid-export, and
// before the pipeline (started on a worker) is running, when the file the start may open goes after it.
TEST_F(AssetExportSessionTest, ACancelEndsOnceAndRemovesThePartialFile)
{
    // Twenty seconds of video give the export enough work to be still running when the cancel
    // comes.
    const QString source = movie({1280, 720}, 20, {1});
    for (const bool midExport : {true, false}) {
        SCOPED_TRACE(midExport ? "mid-export" : "before the start");
        const auto export_ = session(source, AssetExportPreset1920x1080, FileTypeMPEG4);
        ASSERT_TRUE(export_);
        const QString output = path(midExport ? "cancelled.mp4" : "cancelled-at-start.mp4");
        Completions completions;
        export_->setOutputURL(QUrl::fromLocalFile(output));
        export_->exportAsynchronously(completions.handler());
        if (midExport) {
            // Progress above zero means media has gone through the pipeline, so this cancel hits a
            // running export. The other round cancels straight after the start, without letting
            // the main queue run in between.
            ASSERT_TRUE(waitUntil([&] { return export_->progress() > 0.02f; }));
            ASSERT_EQ(export_->status(), ExportStatus::Exporting);
            EXPECT_LT(export_->progress(), 1.0f);
        }

        export_->cancelExport();
        // A repeated cancel must neither change the status nor cause a second completion.
        export_->cancelExport();
        EXPECT_EQ(export_->status(), ExportStatus::Cancelled);
        // The status changes inside the call, but the handler waits for the main queue, so a
        // caller isn't re-entered from its own cancel.
        EXPECT_EQ(completions.count, 0); // later, never inside the call
        ASSERT_TRUE(waitUntil([&] { return completions.count > 0; }));
        drainMainQueue();
        EXPECT_EQ(completions.count, 1);
        EXPECT_TRUE(completions.allOnMainThread);
        EXPECT_EQ(export_->status(), ExportStatus::Cancelled);
        // A cancel is not a failure, so callers tell the two apart by the status and find no error
        // here.
        EXPECT_FALSE(export_->error());
        EXPECT_FALSE(QFile::exists(output));
    }
}

TEST_F(AssetExportSessionTest, CancelAfterCompletionChangesNothing)
{
    const auto export_ = session(movie({320, 240}, 1, {1}), AssetExportPreset1280x720, FileTypeMPEG4);
    ASSERT_TRUE(export_);
    const QString output = path("done.mp4");
    Completions completions = exportTo(export_, output);
    ASSERT_EQ(export_->status(), ExportStatus::Completed);
    // A completed export is final: a late cancel must not call the handler again or delete the
    // finished movie as if it were a partial file.
    export_->cancelExport();
    drainMainQueue();
    EXPECT_EQ(export_->status(), ExportStatus::Completed);
    EXPECT_EQ(completions.count, 1);
    EXPECT_TRUE(QFile::exists(output));
}

TEST_F(AssetExportSessionTest, UnreadableSourceMakesNoSession)
{
    const QString garbage = path("garbage.mov");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes can be read but form no movie, while the second path doesn't exist. Both are
    // found when the session is created, with the same error code, so no export has to be started
    // to learn of them.
    file.write(QByteArray(4096, 'x'));
    file.close();
    for (const QString& source : {garbage, path("missing.mov")}) {
        const auto made = AssetExportSession::create(std::make_shared<UrlAsset>(QUrl::fromLocalFile(source)),
                                                     AssetExportPreset1920x1080, FileTypeMPEG4);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().domain(), AssetErrorDomain);
        EXPECT_EQ(made.error().code(), AssetErrors::CannotOpen);
        EXPECT_FALSE(made.error().localizedRecoverySuggestion().isEmpty());
    }
}

TEST_F(AssetExportSessionTest, PresetThatCannotWriteTheFileTypeMakesNoSession)
{
    const QString source = movie({320, 240}, 1, {1});
    // The source is valid in both rounds, so the refusal comes from the preset: the first writes
    // QuickTime movies only, the second is not a known name.
    for (const auto& [preset, type] : {std::pair{AssetExportPresetProRes422LPCM, FileTypeMPEG4},
                                       std::pair{QString("NoSuchPreset"), FileTypeQuickTimeMovie}}) {
        const auto made =
            AssetExportSession::create(std::make_shared<UrlAsset>(QUrl::fromLocalFile(source)), preset, type);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().code(), AssetErrors::ExportNotPossible);
    }
}

TEST_F(AssetExportSessionTest, ExistingOutputFailsAndIsLeftAsItWas)
{
    // The session is created without trouble because the output path is not part of it; the
    // conflict appears when the export starts and is reported through the completion.
    const auto export_ = session(movie({320, 240}, 1, {1}), AssetExportPreset1280x720, FileTypeMPEG4);
    ASSERT_TRUE(export_);
    const QString output = path("existing.mp4");
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's file");
    file.close();
    const Completions completions = exportTo(export_, output);
    EXPECT_EQ(completions.count, 1);
    EXPECT_EQ(export_->status(), ExportStatus::Failed);
    ASSERT_TRUE(export_->error());
    EXPECT_EQ(export_->error()->code(), AssetErrors::FileAlreadyExists);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The contents are compared, not just the file's existence, because an export that opened the
    // file for writing would already have emptied it.
    EXPECT_EQ(file.readAll(), "the user's file");
}

TEST_F(AssetExportSessionTest, UnwritableOutputFailsWithAReason)
{
    const auto export_ = session(movie({320, 240}, 1, {1}), AssetExportPreset1280x720, FileTypeMPEG4);
    ASSERT_TRUE(export_);
    // The missing folder is not created for the caller. The error code differs from that of an
    // existing file, so the two cases can be told apart.
    const Completions completions = exportTo(export_, path("no-such-folder/out.mp4"));
    // A failed export must still call its handler, since a caller waiting for the end has no other
    // signal.
    EXPECT_EQ(completions.count, 1);
    EXPECT_EQ(export_->status(), ExportStatus::Failed);
    ASSERT_TRUE(export_->error());
    EXPECT_EQ(export_->error()->code(), AssetErrors::ExportFailed);
    EXPECT_FALSE(export_->error()->localizedFailureReason().isEmpty());
}

} // namespace
