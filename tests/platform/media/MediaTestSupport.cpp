/*
 * Gives the media tests synthetic inputs, a recorder that carries out a timed script, and several
 * ways to read back what was recorded. The inputs wrap live GStreamer test sources, so a session
 * can record without hardware. The recorder takes part twice: the samples passing through it
 * trigger the script's steps, and the finish callback releases the waiting test. Movies can then
 * be examined along two independent paths, GStreamer pipelines and the ffprobe and ffmpeg
 * programs. Data filled on streaming threads is guarded by a mutex, or read only after the
 * pipeline has been stopped.
 */
#include "MediaTestSupport.h"

#include "platform/media/DiscovererRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/media/SampleBuffer.h"
#include "tests/support/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <gst/app/gstappsink.h>
#include <mutex>
#include <vector>

using namespace platform;

namespace mediatest {

namespace {
// About a quarter of the 16-bit full scale of 32768. A tick made at volume 0.8 swings up to about
// 26000 and so clears it easily.
constexpr qint16 LoudThreshold = 8000;
// In samples, about 8 ms at 48 kHz. A sine dips below the threshold around each zero crossing, so
// a loud run starting this close to the last loud sample still belongs to the same tick.
constexpr qint64 QuietRun = 400;
// A tick's sine stays loud for dozens of samples; a shorter loud run is a click. The test source puts one
// stray sample at the start of some ticks, and a lossy codec smears it differently from run to run.
constexpr qint64 MinimumLoudRun = 8;

// The samples of soundLevel(), read on the streaming thread that made them and handed over through a
// lock of our own: appsink's queue is ordered by GLib's locks, which ThreadSanitizer does not see.
struct LevelSamples {
    // At 48 kHz mono this is 19200 samples, or 0.4 s, dropped from the start; the next 19200 are
    // the ones measured.
    static constexpr gsize Skipped = 48000 * 4 / 10;
    static constexpr gsize Measured = 48000 * 4 / 10;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> samples;
    // Counts skipped and stored samples together and stops at 38400. The waiting thread also reads
    // it as a sign that sound is still arriving.
    gsize seen = 0;
};

// Called on the streaming thread for each new sample. It goes on pulling after enough has been
// stored, since samples left alone would pile up in the sink's queue. A sample that cannot be had
// or mapped is passed over with GST_FLOW_OK, so that the stream keeps running.
GstFlowReturn takeLevelSample(GstAppSink* sink, gpointer data)
{
    auto& level = *static_cast<LevelSamples*>(data);
    const SampleRef sample = SampleRef::adopt(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_OK;
    const auto* data16 = reinterpret_cast<const qint16*>(map.data);
    {
        std::lock_guard lock(level.mutex);
        // The border between skipping and measuring may fall inside a buffer: with 19000 seen, a
        // buffer of 960 samples has its first 200 only counted and the other 760 stored.
        for (gsize i = 0; i < map.size / 2 && level.seen < LevelSamples::Skipped + LevelSamples::Measured;
             ++i, ++level.seen)
            if (level.seen >= LevelSamples::Skipped)
                level.samples.push_back(data16[i] / 32768.0);
    }
    gst_buffer_unmap(buffer, &map);
    level.changed.notify_all();
    return GST_FLOW_OK;
}
} // namespace

std::shared_ptr<CaptureDeviceInput> testCamera(const QString& id, int width, int height)
{
    const CapsRef caps = CapsRef::adopt(
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                            "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
    return CaptureDeviceInput::createWithSource(
        id, MediaType::Video,
        [] {
            ElementRef source = makeElement("videotestsrc");
            // A live source paces its frames by the clock, as a camera does; otherwise it would
            // make them as fast as they are taken.
            g_object_set(source.get(), "is-live", TRUE, nullptr);
            return source;
        },
        0, caps.get());
}

// An interval of 250 ms gives four ticks a second, which are 12000 samples apart at 48 kHz. The
// short buffers of 480 samples, 10 ms at that rate, let a script step fall close to its time.
std::shared_ptr<CaptureDeviceInput> tickMicrophone(const QString& id, qint64 tickIntervalNs)
{
    return CaptureDeviceInput::createWithSource(
        id, MediaType::Audio,
        [tickIntervalNs] {
            ElementRef source = makeElement("audiotestsrc");
            gst_util_set_object_arg(G_OBJECT(source.get()), "wave", "ticks");
            // g_object_set reads each value from its variable arguments by the property's own
            // type, so the interval has to be passed as a guint64 and the volume as a double.
            g_object_set(source.get(), "is-live", TRUE, "volume", 0.8, "tick-interval",
                         guint64(tickIntervalNs), "samplesperbuffer", 480, nullptr);
            return source;
        },
        1);
}

std::shared_ptr<CaptureDeviceInput> toneMicrophone(const QString& id, double amplitude, double frequency)
{
    return CaptureDeviceInput::createWithSource(
        id, MediaType::Audio,
        [amplitude, frequency] {
            ElementRef source = makeElement("audiotestsrc");
            g_object_set(source.get(), "is-live", TRUE, "volume", amplitude, "freq", frequency,
                         "samplesperbuffer", 480, nullptr);
            return source;
        },
        1);
}

double soundLevel(const QString& sourceName)
{
    constexpr gsize Block = 48000 / 50;
    const ElementRef pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
    const ElementRef source = makeElement("pulsesrc");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef resample = makeElement("audioresample");
    const ElementRef filter = makeElement("capsfilter");
    const ElementRef sink = makeElement("appsink");
    const CapsRef caps =
        CapsRef::adopt(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                           G_TYPE_INT, 48000, "channels", G_TYPE_INT, 1, nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
    g_object_set(source.get(), "device", sourceName.toUtf8().constData(), nullptr);
    // Samples are handed over as they arrive and not held until their clock time.
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    LevelSamples level;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = takeLevelSample;
    // The callbacks get a bare pointer to a local, so the pipeline must have stopped before this
    // function returns. On the early return below it was never started.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, &level, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), convert.get(), resample.get(), filter.get(),
                     sink.get(), nullptr);
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), filter.get(), sink.get(),
                               nullptr))
        return -1;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    bool complete = false;
    {
        // Gives up when no sample comes for five seconds, as a silent source never ends.
        std::unique_lock lock(level.mutex);
        gsize before = 0;
        // A wait that timed out is repeated if the count moved during it, so a slow source gets
        // five more seconds each time. The lock is released while waiting, which is when the
        // streaming thread can add samples.
        do {
            before = level.seen;
            complete = level.changed.wait_for(lock, testDeadline(std::chrono::seconds(5)), [&] {
                return level.seen >= LevelSamples::Skipped + LevelSamples::Measured;
            });
        } while (!complete && level.seen != before);
    }
    // Going to NULL ends the streaming thread, so the samples can be read below without the lock.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!complete)
        return -1;
    const std::vector<double>& samples = level.samples;
    // The median of 20 ms blocks: a short gap of the playing stream does not count as quieter sound.
    std::vector<double> blocks;
    // The 19200 samples make exactly 20 blocks of 960, so the median below always has something to
    // pick from.
    for (gsize start = 0; start + Block <= samples.size(); start += Block) {
        double sum = 0;
        for (gsize i = start; i < start + Block; ++i)
            sum += samples[i] * samples[i];
        blocks.push_back(std::sqrt(sum / double(Block)));
    }
    // Only the element at the middle needs its sorted place. With 20 blocks that is index 10, the
    // upper of the two middle values.
    std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
    return blocks[blocks.size() / 2];
}

// Steps run strictly in list order: one with an earlier time than its predecessor still waits its
// turn.
ScriptedRecorder::ScriptedRecorder(QUrl url, std::vector<Step> steps)
    : m_url(std::move(url))
    , m_steps(std::move(steps))
{}

// Gets the samples of all connections, so everything it collects is kept under the lock. It first
// notes the sample, then carries out at most one step that has come due; two overdue steps need
// two samples.
void ScriptedRecorder::captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sample,
                                                          CaptureConnection& connection)
{
    const qint64 host = sample.hostTime().value;
    std::unique_lock lock(mutex);
    // Negative means no sample yet. The first sample of either medium sets the zero from which the
    // times of all steps count.
    if (m_firstSample < 0)
        m_firstSample = host;
    if (sample.mediaType() == MediaType::Audio) {
        // Keyed by connection, so that the sounds of several microphones are not mixed together.
        std::vector<AudioBuffer>& buffers = audioBuffers[&connection];
        std::vector<qint16>& seen = audioSamples[&connection];
        GstMapInfo map;
        gst_buffer_map(sample.buffer(), &map, GST_MAP_READ);
        const auto* samples = reinterpret_cast<const qint16*>(map.data);
        seen.insert(seen.end(), samples, samples + map.size / 2);
        buffers.push_back({host, qint64(map.size / 2)});
        gst_buffer_unmap(sample.buffer(), &map);
    }
    // With a first sample at host time T and a step at 300 ms, the step falls due on the first
    // sample stamped T + 300 ms or later. That sample's own time is what commandTimes records, not
    // the time asked for.
    const bool due = m_next < m_steps.size() && host >= m_firstSample + m_steps[m_next].afterFirstSampleNs;
    if (due)
        commandTimes.push_back(host);
    // The time of a step due now was added just above, so the very sample that triggers the first
    // step can count as the first video after it.
    if (sample.mediaType() == MediaType::Video && firstVideoAfterStart < 0 && !commandTimes.empty() &&
        host >= commandTimes.front())
        firstVideoAfterStart = host;
    if (!due)
        return;
    // The index moves on while the lock is still held, so a sample on another thread cannot run
    // the same step again. The lock is then dropped because captureOutputDidFinishRecording takes
    // it too, and holding it across a command could leave the two waiting for each other.
    const Command command = m_steps[m_next++].command;
    lock.unlock();
    switch (command) {
    case Command::Start:
        // shared_from_this() needs the recorder to be owned by a shared_ptr; one made on the stack
        // would throw here.
        output.startRecording(m_url, shared_from_this());
        if (afterStart)
            afterStart(output);
        break;
    case Command::Pause:
        output.pauseRecording();
        break;
    case Command::Resume:
        output.resumeRecording();
        break;
    case Command::Stop:
        output.stopRecording();
        recordedAtStop = output.recordedDuration();
        // Ends the collecting with the recording, so the stored sound stops about where the movie
        // does.
        output.setSampleDelegate(nullptr);
        break;
    }
}

// Positions count from the first sample seen on that connection, not from the start of the
// recording. A connection that gave no sound has no ticks. No lock is taken, so call it once
// samples have stopped arriving.
std::vector<qint64> ScriptedRecorder::tickOnsetSamples(const CaptureConnection* connection) const
{
    const auto samples = audioSamples.find(connection);
    return samples == audioSamples.end() ? std::vector<qint64>{} : tickPositions(samples->second);
}

void ScriptedRecorder::captureOutputDidFinishRecording(MovieFileOutput&, const QUrl&,
                                                       const QList<std::shared_ptr<CaptureConnection>>&,
                                                       const std::optional<Error>& finishError)
{
    // Both fields change under one lock, so whoever sees finished also sees the error that belongs
    // to it.
    const std::lock_guard lock(mutex);
    finished = true;
    error = finishError;
}

bool ScriptedRecorder::waitUntilFinished(int timeoutMs)
{
    // The lock is taken anew for each look, which lets the finish callback in between two looks.
    // The result is false when the time runs out.
    return waitUntil(
        [this] {
            const std::lock_guard lock(mutex);
            return finished;
        },
        std::chrono::milliseconds(timeoutMs));
}

// On failure ok stays false and error says why; the other fields are then not filled in. Each
// track is described by the text of its caps.
MovieInfo discover(const QString& path)
{
    MediaFramework::initialize();
    MovieInfo info;
    GError* made = nullptr;
    // The deadline only keeps a broken movie from hanging the test; a ThreadSanitizer build on a busy
    // machine takes well over ten seconds for a good one.
    const auto discoverer = Ref<GstDiscoverer>::adopt(gst_discoverer_new(
        GstClockTime(testDeadline(std::chrono::seconds(60)).count()) * GST_MSECOND, &made));
    OwnedError error(made);
    if (!discoverer) {
        info.error = QString::fromUtf8(error ? error->message : "no discoverer");
        return info;
    }
    // The encoded form escapes spaces and other special characters, which a plain path put into a
    // URI would not.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GError* failed = nullptr;
    const auto result = Ref<GstDiscovererInfo>::adopt(
        gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &failed));
    error.reset(failed);
    // A result can be returned and still carry a failure code, so both are checked.
    if (!result || gst_discoverer_info_get_result(result.get()) != GST_DISCOVERER_OK) {
        info.error = QString::fromUtf8(error ? error->message : "discovery failed");
        return info;
    }
    info.ok = true;
    info.durationSeconds = double(gst_discoverer_info_get_duration(result.get())) / GST_SECOND;
    auto collect = [](GList* streams, std::vector<TrackInfo>& into) {
        // The getter hands over a list and a reference to each of its items. The list goes to
        // cells, and every turn of the loop adopts one item.
        const OwnedList cells(streams);
        for (GList* item = streams; item; item = item->next) {
            const auto stream = Ref<GstDiscovererStreamInfo>::adopt(GST_DISCOVERER_STREAM_INFO(item->data));
            const CapsRef caps = CapsRef::adopt(gst_discoverer_stream_info_get_caps(stream.get()));
            const OwnedString text(gst_caps_to_string(caps.get()));
            into.push_back({QString::fromUtf8(text.get()), 0});
        }
    };
    collect(gst_discoverer_info_get_video_streams(result.get()), info.video);
    collect(gst_discoverer_info_get_audio_streams(result.get()), info.audio);
    return info;
}

namespace {

// Lives on the stack of runDemux while the demuxer's signal handler uses it. wanted counts from
// zero among the pads whose names start with prefix.
struct DemuxContext {
    GstElement* pipeline;
    const char* prefix;
    int wanted;
    int seen = 0;
    GstElement* chainHead;
};

// Runs once for each pad the demuxer adds. For prefix "audio_" and track 1, video_0 is ignored,
// audio_0 only raises seen to 1, and audio_1 is linked. The other pads stay unlinked, which
// qtdemux accepts as long as one is linked.
void linkWantedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* context = static_cast<DemuxContext*>(data);
    if (!g_str_has_prefix(GST_PAD_NAME(pad), context->prefix))
        return;
    if (context->seen++ != context->wanted)
        return;
    const PadRef sink = PadRef::adopt(gst_element_get_static_pad(context->chainHead, "sink"));
    if (gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
        qWarning("cannot link the demuxer's %s", GST_PAD_NAME(pad));
}

// Runs filesrc ! qtdemux ! (track) decodebin ! tail ! appsink and hands every buffer over.
void runDemux(const QString& path, const char* prefix, int track, const char* tail,
              const std::function<void(GstSample*)>& onSample)
{
    const ElementRef pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
    const ElementRef source = makeElement("filesrc");
    const ElementRef demux = makeElement("qtdemux");
    // Puts decoding on a thread of its own, apart from the demuxing.
    const ElementRef queue = makeElement("queue");
    const ElementRef decode = makeElement("decodebin");
    GError* parseError = nullptr;
    // TRUE gives the bin ghost pads for its open ends, so a tail of several elements links like a
    // single one.
    const ElementRef rest = ElementRef::adopt(gst_parse_bin_from_description(tail, TRUE, &parseError));
    if (const OwnedError error(parseError); error)
        qWarning("%s", error->message);
    const ElementRef sink = makeElement("appsink");
    g_object_set(source.get(), "location", path.toUtf8().constData(), nullptr);
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), demux.get(), queue.get(), decode.get(),
                     rest.get(), sink.get(), nullptr);
    // Two links are left out here, demuxer to queue and decoder to tail. Their source pads appear
    // only once the data has been looked at, so the pad-added handlers make them.
    if (!gst_element_link(source.get(), demux.get()) || !gst_element_link(queue.get(), decode.get()) ||
        !gst_element_link(rest.get(), sink.get()))
        qWarning("cannot build the demuxing pipeline");
    DemuxContext context{pipeline.get(), prefix, track, 0, queue.get()};
    g_signal_connect(demux.get(), "pad-added", G_CALLBACK(linkWantedPad), &context);
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(decode.get(), "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         const PadRef sinkPad =
                             PadRef::adopt(gst_element_get_static_pad(GST_ELEMENT(data), "sink"));
                         if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
                             qWarning("cannot link the decoder's %s", GST_PAD_NAME(pad));
                     }),
                     rest.get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // An empty sample means the end of the stream or five seconds without one, so a movie that
    // cannot be decoded shows itself as too few samples.
    while (const SampleRef sample =
               SampleRef::adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 5 * GST_SECOND)))
        onSample(sample.get());
    // Stops the streaming threads before context, which they use through a pointer, goes out of
    // scope.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

} // namespace

// Mixes the track, counted from zero among the audio tracks, down to mono and converts it to rate.
// The length in seconds is then the sample count divided by rate.
std::vector<qint16> decodeAudioTrack(const QString& path, int track, int rate)
{
    std::vector<qint16> samples;
    const QByteArray tail =
        "audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=S16LE,channels=1,rate=" +
        QByteArray::number(rate);
    runDemux(path, "audio_", track, tail.constData(), [&](GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        const auto* data = reinterpret_cast<const qint16*>(map.data);
        samples.insert(samples.end(), data, data + map.size / 2);
        gst_buffer_unmap(buffer, &map);
    });
    return samples;
}

// In nanoseconds, or -1 when no frame was decoded. The earliest time is kept whatever the order of
// the frames.
qint64 firstVideoFrameTime(const QString& path)
{
    qint64 first = -1;
    runDemux(path, "video_", 0, "videoconvert", [&](GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstSegment* segment = gst_sample_get_segment(sample);
        // The buffer's own timestamp leaves out any shift that the segment describes, so it is
        // converted to a position in the movie.
        const qint64 stream =
            qint64(gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
        if (first < 0 || stream < first)
            first = stream;
    });
    return first;
}

// Counts the frames that were really decoded and not the entries the file lists; an undecodable
// track gives 0.
qint64 videoFrameCount(const QString& path)
{
    qint64 frames = 0;
    runDemux(path, "video_", 0, "videoconvert", [&](GstSample*) { ++frames; });
    return frames;
}

namespace {

struct ToolRun {
    bool ok = false;
    QByteArray output;
    QString error;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // On a timeout the early return destroys the QProcess, which kills a program that is still
    // running.
    if (!process.waitForStarted() || !process.waitForFinished(120'000)) {
        run.error = program + QStringLiteral(" did not run: ") + process.errorString();
        return run;
    }
    run.output = process.readAllStandardOutput();
    run.error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // The callers pass -v error, so text on the error channel means a problem even when the exit
    // code is 0.
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && run.error.isEmpty();
    return run;
}

} // namespace

FfprobeInfo ffprobe(const QString& path)
{
    const ToolRun run =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration:stream=codec_type,duration_ts,duration,start_time"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    FfprobeInfo info;
    info.error = run.error;
    if (!run.ok)
        return info;
    const QJsonObject root = QJsonDocument::fromJson(run.output).object();
    // ffprobe writes durations and start times into its JSON as strings, hence the step through
    // text; duration_ts is a real number.
    info.durationSeconds = root.value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray()) {
        const QString type = stream.toObject().value(QStringLiteral("codec_type")).toString();
        info.videoStreams += type == QLatin1String("video");
        info.audioStreams += type == QLatin1String("audio");
        // Audio lengths are added for audio streams only, starts and durations for every stream. A
        // movie with one video and two audio streams gives two lengths but three starts, so the
        // indexes do not match.
        if (type == QLatin1String("audio"))
            info.audioLengths.push_back(stream.toObject().value(QStringLiteral("duration_ts")).toInteger());
        info.streamStarts.push_back(
            stream.toObject().value(QStringLiteral("start_time")).toString().toDouble());
        info.streamDurations.push_back(
            stream.toObject().value(QStringLiteral("duration")).toString().toDouble());
    }
    info.ok = true;
    return info;
}

// Decodes the whole movie and discards the frames; the progress report goes to standard output,
// where it is read below.
FfmpegDecoding ffmpegDecode(const QString& path)
{
    const ToolRun run = runTool(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostats"),
                                 QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                 QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-")});
    FfmpegDecoding decoding{run.ok, run.error, 0};
    // The report is repeated while decoding, so the last line wins. Its value follows the 12
    // characters of the key in microseconds: out_time_us=1500000 becomes 1.5 s.
    for (const QByteArray& line : run.output.split('\n'))
        if (line.startsWith("out_time_us="))
            decoding.decodedSeconds = line.mid(12).toDouble() / 1e6;
    return decoding;
}

// Mixes to mono but keeps the track's own sample rate, as no other is asked for. A failed run is
// only logged, and whatever sound had arrived is still returned.
std::vector<qint16> ffmpegAudioTrack(const QString& path, int track)
{
    const ToolRun run =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    if (!run.ok)
        qWarning("ffmpeg: %s", qPrintable(run.error));
    const auto* data = reinterpret_cast<const qint16*>(run.output.constData());
    return std::vector<qint16>(data, data + run.output.size() / 2);
}

// In seconds. NaN stands for failure, as it compares false with every time a test might expect.
// Reading is limited to the first packet, and only the first field of the first line is used.
double ffmpegFirstVideoFrameTime(const QString& path)
{
    const ToolRun run =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("frame=best_effort_timestamp_time"), QStringLiteral("-read_intervals"),
                 QStringLiteral("%+#1"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    bool ok = false;
    const double time = QString::fromUtf8(run.output)
                            .section(QLatin1Char('\n'), 0, 0)
                            .section(QLatin1Char(','), 0, 0)
                            .toDouble(&ok);
    return run.ok && ok ? time : std::nan("");
}

// Gives the index at which each tick begins. If samples 1000 to 1019 are loud, the run reaches
// eight at 1007 and 1000 is noted. A dip and a new run from 1024 start only 5 samples after the
// last loud one, so they add nothing; a run from 13000 is the next tick.
std::vector<qint64> tickPositions(const std::vector<qint16>& samples)
{
    std::vector<qint64> positions;
    qint64 runStart = -1;
    // Far enough back that a tick starting at sample 0 counts: 0 + 401 is more than 400.
    qint64 lastTickSample = -QuietRun - 1;
    for (qint64 i = 0; i < qint64(samples.size()); ++i) {
        if (std::abs(int(samples[size_t(i)])) <= LoudThreshold) {
            runStart = -1;
            continue;
        }
        if (runStart < 0)
            runStart = i;
        // A click ends before this point, so it neither becomes a tick nor moves lastTickSample
        // and hides a real one after it.
        if (i - runStart + 1 < MinimumLoudRun)
            continue;
        if (runStart - lastTickSample > QuietRun)
            positions.push_back(runStart);
        lastTickSample = i;
    }
    return positions;
}

// Makes a movie with H.264 video and stereo AAC sound. It is false when the set-up fails, the
// recording does not finish within the wait, or it finishes with an error.
bool recordCameraAndMicrophone(const QString& path, qint64 lengthNs)
{
    CaptureSession session;
    const auto output = MovieFileOutput::create();
    if (!session.addOutput(output) || !session.addInput(testCamera(QStringLiteral("camera"), 640, 480)))
        return false;
    output->setOutputSettings(
        {{VideoCodecKey, VideoCodecTypeH264},
         {VideoCompressionPropertiesKey, QVariantMap{{VideoAllowFrameReorderingKey, true}}}},
        output->connection(MediaType::Video));
    const auto microphone = toneMicrophone(QStringLiteral("microphone"), 0.5);
    // The connection is made by hand so that the sound settings can name it; the microphone is
    // therefore added without connections, and this one is added after it.
    const auto connection = std::make_shared<CaptureConnection>(microphone->ports(), output);
    if (!session.addInputWithNoConnections(microphone) || !session.addConnection(connection))
        return false;
    output->setOutputSettings({{FormatIDKey, AudioFormatMPEG4AAC},
                               {SampleRateKey, 48000},
                               {NumberOfChannelsKey, 2},
                               {EncoderBitRateKey, 131072}},
                              connection);
    // Both times count from the first sample, so the stop includes the 300 ms before the start.
    // For a length of 2 s the steps fall at 0.3 s and 2.3 s.
    const auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(path),
        std::vector<ScriptedRecorder::Step>{{ScriptedRecorder::Command::Start, 300'000'000},
                                            {ScriptedRecorder::Command::Stop, 300'000'000 + lengthNs}});
    if (!output->prepareRecording(QUrl::fromLocalFile(path)))
        return false;
    output->setSampleDelegate(recorder);
    session.startRunning();
    const bool finished = recorder->waitUntilFinished(60000);
    session.stopRunning();
    return finished && !recorder->error;
}

} // namespace mediatest
