#include "MediaTestSupport.h"

#include "platform/media/MediaFramework.h"
#include "platform/media/SampleBuffer.h"
#include "tests/support/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gst/app/gstappsink.h>
#include <gst/pbutils/pbutils.h>

using namespace platform;

namespace mediatest {

namespace {
constexpr qint16 LoudThreshold = 8000;
constexpr qint64 QuietRun = 400;
} // namespace

std::shared_ptr<CaptureDeviceInput> testCamera(const QString& id, int width, int height)
{
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                            "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
    auto input = CaptureDeviceInput::createWithSource(
        id, MediaType::Video,
        [] {
            GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
            g_object_set(source, "is-live", TRUE, nullptr);
            return source;
        },
        0, caps);
    gst_caps_unref(caps);
    return input;
}

std::shared_ptr<CaptureDeviceInput> tickMicrophone(const QString& id, qint64 tickIntervalNs)
{
    return CaptureDeviceInput::createWithSource(
        id, MediaType::Audio,
        [tickIntervalNs] {
            GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
            gst_util_set_object_arg(G_OBJECT(source), "wave", "ticks");
            g_object_set(source, "is-live", TRUE, "volume", 0.8, "tick-interval", guint64(tickIntervalNs),
                         "samplesperbuffer", 480, nullptr);
            return source;
        },
        1);
}

std::shared_ptr<CaptureDeviceInput> toneMicrophone(const QString& id, double amplitude, double frequency)
{
    return CaptureDeviceInput::createWithSource(
        id, MediaType::Audio,
        [amplitude, frequency] {
            GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
            g_object_set(source, "is-live", TRUE, "volume", amplitude, "freq", frequency, "samplesperbuffer",
                         480, nullptr);
            return source;
        },
        1);
}

double soundLevel(const QString& sourceName)
{
    constexpr gsize Skipped = 48000 * 4 / 10;
    constexpr gsize Measured = 48000 * 4 / 10;
    constexpr gsize Block = 48000 / 50;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                        48000, "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(source, "device", sourceName.toUtf8().constData(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, filter, sink, nullptr);
    gst_element_link_many(source, convert, resample, filter, sink, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<double> samples;
    gsize seen = 0;
    while (seen < Skipped + Measured) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
        if (!sample)
            break;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        const auto* data = reinterpret_cast<const qint16*>(map.data);
        for (gsize i = 0; i < map.size / 2 && seen < Skipped + Measured; ++i, ++seen)
            if (seen >= Skipped)
                samples.push_back(data[i] / 32768.0);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (seen < Skipped + Measured)
        return -1;
    // The median of 20 ms blocks: a short gap of the playing stream does not count as quieter sound.
    std::vector<double> blocks;
    for (gsize start = 0; start + Block <= samples.size(); start += Block) {
        double sum = 0;
        for (gsize i = start; i < start + Block; ++i)
            sum += samples[i] * samples[i];
        blocks.push_back(std::sqrt(sum / double(Block)));
    }
    std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
    return blocks[blocks.size() / 2];
}

ScriptedRecorder::ScriptedRecorder(QUrl url, std::vector<Step> steps)
    : m_url(std::move(url))
    , m_steps(std::move(steps))
{}

void ScriptedRecorder::captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sample,
                                                          CaptureConnection& connection)
{
    const qint64 host = sample.hostTime().value;
    std::unique_lock lock(mutex);
    if (m_firstSample < 0)
        m_firstSample = host;
    if (sample.mediaType() == MediaType::Audio) {
        qint64& silent = m_silentSamples.try_emplace(&connection, QuietRun).first->second;
        std::vector<qint64>& onsets = tickOnsets[&connection];
        std::vector<AudioBuffer>& buffers = audioBuffers[&connection];
        qint64 streamIndex = 0;
        for (const AudioBuffer& earlier : buffers)
            streamIndex += earlier.frames;
        GstMapInfo map;
        gst_buffer_map(sample.buffer(), &map, GST_MAP_READ);
        const auto* samples = reinterpret_cast<const qint16*>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i) {
            const bool loud = std::abs(int(samples[i])) > LoudThreshold;
            if (loud && silent >= QuietRun) {
                onsets.push_back(host + qint64(gst_util_uint64_scale_int(i, GST_SECOND, 48000)));
                tickOnsetSamples[&connection].push_back(streamIndex + qint64(i));
            }
            silent = loud ? 0 : silent + 1;
        }
        buffers.push_back({host, qint64(map.size / 2)});
        gst_buffer_unmap(sample.buffer(), &map);
    }
    const bool due = m_next < m_steps.size() && host >= m_firstSample + m_steps[m_next].afterFirstSampleNs;
    if (due)
        commandTimes.push_back(host);
    if (sample.mediaType() == MediaType::Video && firstVideoAfterStart < 0 && !commandTimes.empty() &&
        host >= commandTimes.front())
        firstVideoAfterStart = host;
    if (!due)
        return;
    const Command command = m_steps[m_next++].command;
    lock.unlock();
    switch (command) {
    case Command::Start:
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
        output.setSampleDelegate(nullptr);
        break;
    }
}

void ScriptedRecorder::captureOutputDidFinishRecording(MovieFileOutput&, const QUrl&,
                                                       const QList<std::shared_ptr<CaptureConnection>>&,
                                                       const std::optional<Error>& finishError)
{
    const std::lock_guard lock(mutex);
    finished = true;
    error = finishError;
}

bool ScriptedRecorder::waitUntilFinished(int timeoutMs)
{
    return waitUntil(
        [this] {
            const std::lock_guard lock(mutex);
            return finished;
        },
        std::chrono::milliseconds(timeoutMs));
}

MovieInfo discover(const QString& path)
{
    MediaFramework::initialize();
    MovieInfo info;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* result = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (!result || gst_discoverer_info_get_result(result) != GST_DISCOVERER_OK) {
        info.error = QString::fromUtf8(error ? error->message : "discovery failed");
    } else {
        info.ok = true;
        info.durationSeconds = double(gst_discoverer_info_get_duration(result)) / GST_SECOND;
        auto collect = [](GList* streams, std::vector<TrackInfo>& into) {
            for (GList* item = streams; item; item = item->next) {
                GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(item->data));
                gchar* text = gst_caps_to_string(caps);
                into.push_back({QString::fromUtf8(text), 0});
                g_free(text);
                gst_caps_unref(caps);
            }
            gst_discoverer_stream_info_list_free(streams);
        };
        collect(gst_discoverer_info_get_video_streams(result), info.video);
        collect(gst_discoverer_info_get_audio_streams(result), info.audio);
    }
    g_clear_error(&error);
    if (result)
        gst_discoverer_info_unref(result);
    gst_object_unref(discoverer);
    return info;
}

namespace {

struct DemuxContext {
    GstElement* pipeline;
    const char* prefix;
    int wanted;
    int seen = 0;
    GstElement* chainHead;
};

void linkWantedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* context = static_cast<DemuxContext*>(data);
    if (!g_str_has_prefix(GST_PAD_NAME(pad), context->prefix))
        return;
    if (context->seen++ != context->wanted)
        return;
    GstPad* sink = gst_element_get_static_pad(context->chainHead, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// Runs filesrc ! qtdemux ! (track) decodebin ! tail ! appsink and hands every buffer over.
void runDemux(const QString& path, const char* prefix, int track, const char* tail,
              const std::function<void(GstSample*)>& onSample)
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GError* error = nullptr;
    GstElement* rest = gst_parse_bin_from_description(tail, TRUE, &error);
    if (error)
        qWarning("%s", error->message);
    g_clear_error(&error);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(source, "location", path.toUtf8().constData(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, demux, queue, decode, rest, sink, nullptr);
    gst_element_link(source, demux);
    gst_element_link(queue, decode);
    gst_element_link(rest, sink);
    DemuxContext context{pipeline, prefix, track, 0, queue};
    g_signal_connect(demux, "pad-added", G_CALLBACK(linkWantedPad), &context);
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(data), "sink");
                         gst_pad_link(pad, sinkPad);
                         gst_object_unref(sinkPad);
                     }),
                     rest);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
        onSample(sample);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

std::vector<qint16> decodeAudioTrack(const QString& path, int track)
{
    std::vector<qint16> samples;
    runDemux(path, "audio_", track,
             "audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=S16LE,rate=48000,channels=1",
             [&](GstSample* sample) {
                 GstBuffer* buffer = gst_sample_get_buffer(sample);
                 GstMapInfo map;
                 gst_buffer_map(buffer, &map, GST_MAP_READ);
                 const auto* data = reinterpret_cast<const qint16*>(map.data);
                 samples.insert(samples.end(), data, data + map.size / 2);
                 gst_buffer_unmap(buffer, &map);
             });
    return samples;
}

qint64 firstVideoFrameTime(const QString& path)
{
    qint64 first = -1;
    runDemux(path, "video_", 0, "videoconvert", [&](GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstSegment* segment = gst_sample_get_segment(sample);
        const qint64 stream =
            qint64(gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
        if (first < 0 || stream < first)
            first = stream;
    });
    return first;
}

qint64 videoFrameCount(const QString& path)
{
    qint64 frames = 0;
    runDemux(path, "video_", 0, "videoconvert", [&](GstSample*) { ++frames; });
    return frames;
}

std::vector<qint64> tickPositions(const std::vector<qint16>& samples)
{
    std::vector<qint64> positions;
    qint64 quiet = QuietRun;
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool loud = std::abs(int(samples[i])) > LoudThreshold;
        if (loud && quiet >= QuietRun)
            positions.push_back(qint64(i));
        quiet = loud ? 0 : quiet + 1;
    }
    return positions;
}

} // namespace mediatest
