#include "platform/media/AssetExportSession.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MovieEditor.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <gst/audio/audio.h>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr int MaximumLinearPcmRate = 65535;
constexpr int LinearPcmFallbackRate = 48000;

constexpr int AacFrameSamples = 1024;

// Longer than the video encoder's delay (its look-ahead and frame threads, about two seconds at most).
constexpr guint64 AudioQueueLength = 10 * GST_SECOND;

// The front index's space: the writer's own figure per track and second at least, frames counted at
// this rate when the source names none, and a margin for a movie read a little short.
constexpr guint MuxerDefaultBytesPerSecond = 550;
constexpr double UnknownFrameRateBound = 120;
constexpr GstClockTime ReservedDurationMargin = 5 * GST_SECOND;

QStringList requiredFactories(const AssetExportPreset& preset, const QString& fileType)
{
    QStringList factories{"uridecodebin", "queue",        "videoconvert",  "videoscale",
                          "capsfilter",   "audioconvert", "audioresample", "filesink"};
    factories << (fileType == FileTypeMPEG4 ? "mp4mux" : "qtmux");
    if (preset.videoCodec == AssetExportPreset::VideoCodec::H264)
        factories << "x264enc";
    else
        factories << "avenc_prores_ks";
    if (preset.audioCodec == AssetExportPreset::AudioCodec::AAC)
        factories << "avenc_aac";
    return factories;
}

Status checkFactories(const QStringList& factories)
{
    for (const QString& name : factories) {
        const auto factory =
            Ref<GstElementFactory>::adopt(gst_element_factory_find(name.toUtf8().constData()));
        if (!factory) {
            qCWarning(lcMedia) << "Cannot export: the GStreamer element" << name << "is not installed";
            return AssetErrors::exportNotPossible(
                format(localized("The media component \u201c%@\u201d is not installed."), name));
        }
    }
    return {};
}

// Where a track's decoded stream enters its branch, and how far it has come.
struct BranchHead {
    MediaType mediaType = MediaType::Video;
    PadRef pad;
    qint64 positionNs = 0;
    bool linked = false;
    bool primedEncoder = false; // its encoder begins with a frame of priming
    qint64 encodedFrames = 0;   // audio frames that went into the encoder
};

// Shared with the streaming threads, which link the decoder's pads and count progress.
struct StreamingState {
    std::mutex mutex;
    std::vector<BranchHead> heads;

    void link(GstPad* decoded)
    {
        CapsRef caps = CapsRef::adopt(gst_pad_get_current_caps(decoded));
        if (!caps)
            caps = CapsRef::adopt(gst_pad_query_caps(decoded, nullptr));
        const char* name = caps && !gst_caps_is_empty(caps.get())
                               ? gst_structure_get_name(gst_caps_get_structure(caps.get(), 0))
                               : "";
        const MediaType type = g_str_has_prefix(name, "video/") ? MediaType::Video : MediaType::Audio;
        if (!g_str_has_prefix(name, "video/") && !g_str_has_prefix(name, "audio/")) {
            qCDebug(lcMedia) << "The export leaves out a stream of" << name;
            return;
        }
        const std::lock_guard lock(mutex);
        const auto head = std::find_if(heads.begin(), heads.end(),
                                       [&](const BranchHead& h) { return !h.linked && h.mediaType == type; });
        if (head == heads.end()) {
            qCWarning(lcMedia) << "The export found a stream more than the movie listed:" << name;
            return;
        }
        head->linked = true;
        if (GST_PAD_LINK_FAILED(gst_pad_link(decoded, head->pad.get())))
            qCWarning(lcMedia) << "The export cannot take a stream of" << name;
    }

    // A track the decoder never gave is ended, so that the writer does not wait for it.
    void endUnlinked()
    {
        const std::lock_guard lock(mutex);
        for (BranchHead& head : heads) {
            if (head.linked)
                continue;
            qCWarning(lcMedia) << "The export got no stream for one of the movie's tracks";
            head.linked = true;
            if (!gst_pad_send_event(head.pad.get(), gst_event_new_eos()))
                qCWarning(lcMedia) << "A track without a stream took no end of stream";
        }
    }

    void advance(size_t index, GstBuffer* buffer)
    {
        GstClockTime end = GST_BUFFER_PTS(buffer);
        if (!GST_CLOCK_TIME_IS_VALID(end))
            return;
        if (GST_BUFFER_DURATION_IS_VALID(buffer))
            end += GST_BUFFER_DURATION(buffer);
        const std::lock_guard lock(mutex);
        heads[index].positionNs = std::max(heads[index].positionNs, qint64(end));
    }

    void countEncoded(size_t index, GstPad* encoderSink, GstBuffer* buffer)
    {
        const CapsRef caps = CapsRef::adopt(gst_pad_get_current_caps(encoderSink));
        GstAudioInfo info;
        if (!caps || !gst_audio_info_from_caps(&info, caps.get()) || GST_AUDIO_INFO_BPF(&info) <= 0)
            return;
        const std::lock_guard lock(mutex);
        heads[index].encodedFrames += qint64(gst_buffer_get_size(buffer)) / GST_AUDIO_INFO_BPF(&info);
    }

    // Edits that skip each encoder's priming and end at the last frame it was given.
    std::vector<MovieEditor::TrackEdit> primingEdits()
    {
        const std::lock_guard lock(mutex);
        std::vector<MovieEditor::TrackEdit> edits;
        for (size_t index = 0; index < heads.size(); ++index)
            if (heads[index].primedEncoder && heads[index].encodedFrames > 0)
                edits.push_back({int(index), AacFrameSamples, heads[index].encodedFrames, true});
        return edits;
    }

    qint64 slowestPositionNs()
    {
        const std::lock_guard lock(mutex);
        qint64 slowest = -1;
        for (const BranchHead& head : heads)
            slowest = slowest < 0 ? head.positionNs : std::min(slowest, head.positionNs);
        return std::max<qint64>(slowest, 0);
    }
};

struct ProbeData {
    std::shared_ptr<StreamingState> state;
    size_t index = 0;
};

GstPadProbeReturn countProgress(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto* probe = static_cast<ProbeData*>(data);
    probe->state->advance(probe->index, GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countEncoded(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const auto* probe = static_cast<ProbeData*>(data);
    probe->state->countEncoded(probe->index, pad, GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
}

// The encoder stamps its drained last frame short (or with no duration), which would end the track's
// media before its last samples; every AAC frame holds the same number of samples.
GstPadProbeReturn stampWholeFrames(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    const CapsRef caps = CapsRef::adopt(gst_pad_get_current_caps(pad));
    gint rate = 0;
    if (!caps || gst_caps_is_empty(caps.get()) ||
        !gst_structure_get_int(gst_caps_get_structure(caps.get(), 0), "rate", &rate) || rate <= 0)
        return GST_PAD_PROBE_OK;
    const GstClockTime duration = gst_util_uint64_scale_int(AacFrameSamples, GST_SECOND, rate);
    if (GST_BUFFER_DURATION(GST_PAD_PROBE_INFO_BUFFER(info)) == duration)
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GST_BUFFER_DURATION(buffer) = duration;
    return GST_PAD_PROBE_OK;
}

// The decoder has already cut the sound at its segment's end; the encoder's frames, later by the
// priming, would lose the last ones to that end once more.
GstPadProbeReturn openSegmentEnd(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (!segment || !GST_CLOCK_TIME_IS_VALID(segment->stop))
        return GST_PAD_PROBE_OK;
    GstSegment open = *segment;
    open.stop = GST_CLOCK_TIME_NONE;
    GstEvent* replaced = gst_event_new_segment(&open);
    gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
    return GST_PAD_PROBE_OK;
}

void deleteProbeData(gpointer data)
{
    delete static_cast<ProbeData*>(data);
}

GstElement* addElement(GstBin* bin, const char* factory)
{
    ElementRef element = makeElement(factory);
    if (!element) {
        qCWarning(lcMedia) << "Cannot make the GStreamer element" << factory;
        return nullptr;
    }
    // The bin takes a reference of its own; ours goes with the holder.
    if (!gst_bin_add(bin, element.get())) {
        qCWarning(lcMedia) << "Cannot add the GStreamer element" << factory << "to the export";
        return nullptr;
    }
    return element.get();
}

GstCaps* rawVideoCaps(const AssetExportPreset& preset, const QSize& size)
{
    const char* format = preset.videoCodec == AssetExportPreset::VideoCodec::H264 ? "I420" : "I422_10LE";
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT,
                               size.width(), "height", G_TYPE_INT, size.height(), "pixel-aspect-ratio",
                               GST_TYPE_FRACTION, 1, 1, nullptr);
}

// Runs on the thread that plugs the decoder. Decoding straight into the pipeline's buffers saves no
// copy here: the decoder keeps its reference pictures, so each frame it hands on is shared and is copied
// again into newly allocated memory, which the encoder then holds for its whole delay (about two seconds
// of frames), so that every copy touches fresh pages. Decoded into its own pictures, a frame is copied
// once, into a buffer of a pool that is used again.
void setUpDecoder(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory &&
        gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                      GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "direct-rendering"))
        g_object_set(element, "direct-rendering", FALSE, nullptr);
}

// The index goes at the front of the movie into space kept for it there, rather than after the media
// that is then copied behind it: neither the writer nor the edit that marks the encoder's priming (which
// writes its index into the free space left after the old one) copies the movie. The space is what the
// writer's index can take at most: every frame of the fastest track with its size, time, composition
// offset and key-frame entries, and a chunk offset per interleave, for each track over the whole movie.
void reserveIndexAtFront(GstElement* muxer, const UrlAsset::Contents& contents)
{
    double fastestFrameRate = 0;
    for (const UrlAsset::Track& track : contents.tracksWithMediaType(MediaType::Video))
        fastestFrameRate = std::max(fastestFrameRate, track.nominalFrameRate);
    if (fastestFrameRate <= 0)
        fastestFrameRate = UnknownFrameRateBound;
    constexpr guint BytesPerFrame = 24;
    constexpr guint ChunkBytesPerSecond = 64;
    const guint bytesPerSecond = std::max(
        MuxerDefaultBytesPerSecond, guint(std::ceil(fastestFrameRate)) * BytesPerFrame + ChunkBytesPerSecond);
    const GstClockTime duration =
        GstClockTime(std::max<qint64>(contents.durationNs, 0)) + ReservedDurationMargin;
    g_object_set(muxer, "reserved-max-duration", duration, "reserved-bytes-per-sec", bytesPerSecond, nullptr);
}

void setCaps(GstElement* filter, GstCaps* caps)
{
    const CapsRef owned = CapsRef::adopt(caps);
    g_object_set(filter, "caps", owned.get(), nullptr);
}

} // namespace

struct AssetExportSession::Export {
    ElementRef pipeline;
    std::shared_ptr<StreamingState> state = std::make_shared<StreamingState>();

    ~Export()
    {
        if (pipeline && gst_element_set_state(pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            qCWarning(lcMedia) << "The export's pipeline did not stop cleanly";
        // The heads hold the pads whose probes hold the state: let go so that all of it is freed.
        {
            const std::lock_guard lock(state->mutex);
            state->heads.clear();
        }
    }

    // Builds the chain from the head's first element up to the writer; false when an element is missing.
    bool addBranch(const AssetExportPreset& preset, const UrlAsset::Track& track, const QSize& videoSize,
                   GstElement* muxer);
};

bool AssetExportSession::Export::addBranch(const AssetExportPreset& preset, const UrlAsset::Track& track,
                                           const QSize& videoSize, GstElement* muxer)
{
    auto* bin = GST_BIN(pipeline.get());
    std::vector<GstElement*> chain;
    auto add = [&](const char* factory) {
        GstElement* element = addElement(bin, factory);
        chain.push_back(element);
        return element;
    };
    // On the video branch, the queue lets the decoder work ahead while the encoder takes a picture: with
    // one thread doing both in turn, as ffmpeg does, a 1080p save took 8-10 % longer here.
    GstElement* queue = add("queue");
    const bool video = track.mediaType == MediaType::Video;
    // The writer takes a sound frame only once the picture beside it has come out of the video encoder,
    // seconds behind. A sound branch that holds less blocks the demuxer, which then starves the video
    // decoder, and with it the encoder, until the picture catches up.
    if (queue && !video)
        g_object_set(queue, "max-size-time", AudioQueueLength, "max-size-buffers", guint(0), "max-size-bytes",
                     guint(0), nullptr);
    GstElement* primedEncoder = nullptr;
    if (video) {
        // Both pass the picture through untouched when it already has the output's format and size.
        // Otherwise they work on slices of it on every core, as ffmpeg's scaler does, and scale with a
        // cubic filter as its default one does: the default bilinear filter aliases when it shrinks.
        if (GstElement* convert = add("videoconvert")) {
            gst_util_set_object_arg(G_OBJECT(convert), "dither", "none");
            g_object_set(convert, "n-threads", guint(0), nullptr);
        }
        if (GstElement* scale = add("videoscale")) {
            gst_util_set_object_arg(G_OBJECT(scale), "method", "catrom");
            g_object_set(scale, "n-threads", guint(0), nullptr);
        }
        if (GstElement* filter = add("capsfilter"))
            setCaps(filter, rawVideoCaps(preset, videoSize));
        if (preset.videoCodec == AssetExportPreset::VideoCodec::H264) {
            // Threads (one and a half per core), lookahead and B-frames stay the medium preset's, as
            // ffmpeg leaves them: the option strings both write into the stream are the same.
            if (GstElement* encoder = add("x264enc")) {
                gst_util_set_object_arg(G_OBJECT(encoder), "pass", "qual");
                g_object_set(
                    encoder, "quantizer", guint(AssetExportPreset::H264Quality), "bitrate",
                    guint(AssetExportPreset::maximumVideoBitrateKbps(videoSize, track.nominalFrameRate)),
                    nullptr);
            }
        } else if (GstElement* encoder = add("avenc_prores_ks")) {
            gst_util_set_object_arg(G_OBJECT(encoder), "profile", "standard");
            // One thread unless told otherwise.
            gst_util_set_object_arg(G_OBJECT(encoder), "threads", "auto");
        }
    } else {
        add("audioconvert");
        add("audioresample");
        if (preset.audioCodec == AssetExportPreset::AudioCodec::AAC) {
            if ((primedEncoder = add("avenc_aac")))
                g_object_set(primedEncoder, "bitrate", gint(AssetExportPreset::AacBitrate), nullptr);
        } else if (GstElement* filter = add("capsfilter")) {
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S24LE", "layout",
                                                G_TYPE_STRING, "interleaved", nullptr);
            // The movie writer stores a linear-PCM rate in 16 bits, so 96 kHz would be read back as
            // 30464 Hz by every player: such audio is brought to 48 kHz.
            if (track.sampleRate > MaximumLinearPcmRate)
                gst_caps_set_simple(caps, "rate", G_TYPE_INT, LinearPcmFallbackRate, nullptr);
            setCaps(filter, caps);
        }
    }
    if (std::find(chain.begin(), chain.end(), nullptr) != chain.end())
        return false;
    for (size_t i = 1; i < chain.size(); ++i)
        if (!gst_element_link(chain[i - 1], chain[i])) {
            qCWarning(lcMedia) << "Cannot link the export's" << GST_ELEMENT_NAME(chain[i - 1]) << "to"
                               << GST_ELEMENT_NAME(chain[i]);
            return false;
        }
    const PadRef muxerPad =
        PadRef::adopt(gst_element_request_pad_simple(muxer, video ? "video_%u" : "audio_%u"));
    const PadRef last = PadRef::adopt(gst_element_get_static_pad(chain.back(), "src"));
    if (!muxerPad || GST_PAD_LINK_FAILED(gst_pad_link(last.get(), muxerPad.get()))) {
        qCWarning(lcMedia) << "The movie writer takes no further" << (video ? "video" : "audio") << "track";
        return false;
    }

    PadRef head = PadRef::adopt(gst_element_get_static_pad(chain.front(), "sink"));
    const size_t index = state->heads.size();
    gst_pad_add_probe(head.get(), GST_PAD_PROBE_TYPE_BUFFER, countProgress, new ProbeData{state, index},
                      deleteProbeData);
    // The muxer cannot mark the encoder's priming; the samples counted here bound the edit that does.
    if (primedEncoder) {
        const PadRef encoderSink = PadRef::adopt(gst_element_get_static_pad(primedEncoder, "sink"));
        gst_pad_add_probe(encoderSink.get(), GST_PAD_PROBE_TYPE_BUFFER, countEncoded,
                          new ProbeData{state, index}, deleteProbeData);
        gst_pad_add_probe(encoderSink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, openSegmentEnd, nullptr,
                          nullptr);
        const PadRef encoderSource = PadRef::adopt(gst_element_get_static_pad(primedEncoder, "src"));
        gst_pad_add_probe(encoderSource.get(), GST_PAD_PROBE_TYPE_BUFFER, stampWholeFrames, nullptr, nullptr);
    }
    state->heads.push_back(BranchHead{track.mediaType, std::move(head)});
    state->heads.back().primedEncoder = primedEncoder != nullptr;
    return true;
}

Result<std::shared_ptr<AssetExportSession>> AssetExportSession::create(std::shared_ptr<UrlAsset> asset,
                                                                       const QString& presetName,
                                                                       const QString& outputFileType)
{
    const AssetExportPreset* preset = AssetExportPreset::named(presetName);
    if (!preset) {
        qCWarning(lcMedia) << "Cannot export: there is no preset" << presetName;
        return AssetErrors::exportNotPossible(
            format(localized("There is no export preset \u201c%@\u201d."), presetName));
    }
    if (!preset->fileTypes.contains(outputFileType)) {
        qCWarning(lcMedia) << "Cannot export: the preset" << presetName << "writes no file of type"
                           << outputFileType;
        return AssetErrors::exportNotPossible(
            localized("This export preset cannot write that kind of file."));
    }
    MediaFramework::initialize();
    if (const platform::Status found = checkFactories(requiredFactories(*preset, outputFileType)); !found)
        return found.error();
    Result<UrlAsset::Contents> contents = asset->load();
    if (!contents)
        return contents.error();
    return std::shared_ptr<AssetExportSession>(
        new AssetExportSession(std::move(asset), std::move(contents).value(), *preset, outputFileType));
}

void AssetExportSession::createAsynchronously(
    std::shared_ptr<UrlAsset> asset, const QString& presetName, const QString& outputFileType,
    std::function<void(Result<std::shared_ptr<AssetExportSession>>)> completion)
{
    DispatchQueue::global().async([asset, presetName, outputFileType, completion] {
        const Result<std::shared_ptr<AssetExportSession>> made = create(asset, presetName, outputFileType);
        DispatchQueue::main().async([made, completion] { completion(made); });
    });
}

AssetExportSession::AssetExportSession(std::shared_ptr<UrlAsset> asset, UrlAsset::Contents contents,
                                       AssetExportPreset preset, QString fileType)
    : m_asset(std::move(asset))
    , m_contents(std::move(contents))
    , m_preset(std::move(preset))
    , m_fileType(std::move(fileType))
{}

AssetExportSession::~AssetExportSession() = default;

QSize AssetExportSession::outputSize() const
{
    const auto video = m_contents.tracksWithMediaType(MediaType::Video);
    return video.isEmpty() ? QSize() : m_preset.outputSize(video.first().naturalSize);
}

float AssetExportSession::progress() const
{
    const Status now = status();
    if (now == Status::Completed)
        return 1;
    if (m_markingPriming)
        return 1;
    // Read on the main thread only: the export is torn down there too.
    if (!m_export || m_contents.durationNs <= 0)
        return 0;
    return float(
        std::clamp(double(m_export->state->slowestPositionNs()) / double(m_contents.durationNs), 0.0, 1.0));
}

std::optional<Error> AssetExportSession::error() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_error;
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion)
{
    if (status() != Status::Unknown) {
        qCWarning(lcMedia) << "An export session exports only once";
        DispatchQueue::main().async(std::move(completion));
        return;
    }
    m_completion = std::move(completion);
    m_self = shared_from_this();
    m_status = Status::Waiting;
    if (const platform::Status checked = checkOutput(); !checked) {
        DispatchQueue::main().async(
            [self = m_self, error = checked.error()] { self->finish(Status::Failed, error); });
        return;
    }
    // Building and starting the pipeline loads plugins and opens the source: not on the main thread.
    m_starting = true;
    DispatchQueue::global().async([self = m_self, url = m_outputURL, optimize = m_optimizeForNetworkUse] {
        auto started = std::make_shared<Started>(self->startPipeline(url, optimize));
        DispatchQueue::main().async([self, started] { self->didStart(std::move(*started)); });
    });
}

void AssetExportSession::cancelExport()
{
    const Status now = status();
    // Marking the priming edits a movie that is written whole: it is let finish.
    if (m_finished || m_markingPriming || (now != Status::Waiting && now != Status::Exporting))
        return;
    finish(Status::Cancelled, std::nullopt);
}

platform::Status AssetExportSession::checkOutput() const
{
    if (!m_outputURL.isLocalFile()) {
        qCWarning(lcMedia) << "Cannot export to" << m_outputURL << ": not a file on this computer";
        return AssetErrors::exportFailed(
            m_outputURL, localized("The movie can only be written to a file on this computer."));
    }
    if (QFile::exists(m_outputURL.toLocalFile())) {
        qCWarning(lcMedia) << "Cannot export to" << m_outputURL.toLocalFile() << ": the file exists";
        return AssetErrors::fileAlreadyExists(m_outputURL);
    }
    return {};
}

AssetExportSession::Started AssetExportSession::startPipeline(const QUrl& url, bool optimizeForNetworkUse)
{
    const QString path = url.toLocalFile();
    auto exporting = std::make_shared<Export>();
    exporting->pipeline = ElementRef::adopt(gst_pipeline_new("asset-export"));
    auto* bin = GST_BIN(exporting->pipeline.get());
    GstElement* source = addElement(bin, "uridecodebin");
    GstElement* muxer = addElement(bin, m_fileType == FileTypeMPEG4 ? "mp4mux" : "qtmux");
    GstElement* sink = addElement(bin, "filesink");
    if (!source || !muxer || !sink)
        return {nullptr, AssetErrors::exportNotPossible(localized("A media component cannot be started."))};
    g_signal_connect(source, "deep-element-added", G_CALLBACK(setUpDecoder), nullptr);
    g_object_set(source, "uri", m_asset->url().toEncoded().constData(), nullptr);
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    if (m_fileType == FileTypeMPEG4 || optimizeForNetworkUse)
        reserveIndexAtFront(muxer, m_contents);
    if (!gst_element_link(muxer, sink))
        return {nullptr, AssetErrors::exportNotPossible(localized("The movie writer cannot be started."))};

    for (const UrlAsset::Track& track : m_contents.tracks)
        if (!exporting->addBranch(m_preset, track, outputSize(), muxer))
            return {nullptr,
                    AssetErrors::exportNotPossible(localized("A track of the movie cannot be converted."))};

    auto* state = new std::shared_ptr<StreamingState>(exporting->state); // owned by the signal handlers
    g_signal_connect_data(
        source, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
            (*static_cast<std::shared_ptr<StreamingState>*>(data))->link(pad);
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<StreamingState>*>(data); },
        GConnectFlags(0));
    g_signal_connect_data(
        source, "no-more-pads", G_CALLBACK(+[](GstElement*, gpointer data) {
            (*static_cast<std::shared_ptr<StreamingState>*>(data))->endUnlinked();
        }),
        new std::shared_ptr<StreamingState>(exporting->state),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<StreamingState>*>(data); },
        GConnectFlags(0));

    const BusRef bus = BusRef::adopt(gst_element_get_bus(exporting->pipeline.get()));
    gst_bus_set_sync_handler(
        bus.get(),
        [](GstBus*, GstMessage* message, gpointer data) {
            // Every message is dropped here, and a dropping handler owns the message.
            const MessageRef owned = MessageRef::adopt(message);
            const auto weak = *static_cast<std::weak_ptr<AssetExportSession>*>(data);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                DispatchQueue::main().async([weak] {
                    if (auto self = weak.lock())
                        self->finish(Status::Completed, std::nullopt);
                });
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* parsed = nullptr;
                gst_message_parse_error(message, &parsed, nullptr);
                const OwnedError error(parsed);
                const QString reason = QString::fromUtf8(error ? error->message : "");
                qCWarning(lcMedia) << "The export failed in" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                                   << ":" << reason;
                DispatchQueue::main().async([weak, reason] {
                    if (auto self = weak.lock())
                        self->finish(Status::Failed, AssetErrors::exportFailed(self->outputURL(), reason));
                });
            }
            return GST_BUS_DROP;
        },
        new std::weak_ptr<AssetExportSession>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<AssetExportSession>*>(data); });

    // From here on the file may exist: whoever ends the export removes it.
    if (gst_element_set_state(exporting->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcMedia) << "The export's pipeline cannot start";
        return {exporting, AssetErrors::exportFailed(url, localized("The movie cannot be read or written."))};
    }
    return {exporting, {}};
}

void AssetExportSession::didStart(Started started)
{
    m_starting = false;
    m_export = std::move(started.exporting);
    m_wroteOutput = m_export != nullptr;
    if (auto ended = std::exchange(m_endWhileStarting, std::nullopt)) {
        finish(ended->first, std::move(ended->second));
        return;
    }
    if (!started.status) {
        finish(Status::Failed, started.status.error());
        return;
    }
    m_status = Status::Exporting;
}

void AssetExportSession::finish(Status status, std::optional<Error> error)
{
    // While the priming is marked, the export's end is the edit's alone.
    if (m_finished || m_markingPriming)
        return;
    // The pipeline is still being started on a worker: its end waits for it, so that the file it may
    // create is removed after it exists. A cancel shows at once.
    if (m_starting) {
        if (!m_endWhileStarting) {
            m_endWhileStarting.emplace(status, std::move(error));
            if (status == Status::Cancelled)
                m_status = status;
        }
        return;
    }
    if (status == Status::Completed && m_export) {
        std::vector<MovieEditor::TrackEdit> edits = m_export->state->primingEdits();
        if (!edits.empty()) {
            markPriming(std::move(edits));
            return;
        }
    }
    m_finished = true;
    // Removed at once, while the writer may still hold it open: its last bytes go nowhere.
    if (status != Status::Completed && m_wroteOutput) {
        const QString path = m_outputURL.toLocalFile();
        if (QFile::exists(path) && !QFile::remove(path))
            qCWarning(lcMedia) << "Cannot remove the unfinished export" << path;
    }
    {
        const std::lock_guard lock(m_errorMutex);
        m_error = std::move(error);
    }
    m_status = status;
    // The pipeline stops on a worker: the encoders take tens of milliseconds to free their frames. The
    // completion comes after that stop, always later than the call that ended the export, never inside it.
    DispatchQueue::global().async([ending = std::shared_ptr<Export>(std::move(m_export)),
                                   self = std::move(m_self), completion = std::move(m_completion)]() mutable {
        ending.reset();
        DispatchQueue::main().async([self = std::move(self), completion = std::move(completion)] {
            if (completion)
                completion();
        });
    });
}

// Players skip an encoder's priming only when the movie marks it; unmarked, the sound plays late and
// the movie runs longer than its source. The edit may copy the whole movie, so it runs off the main thread.
void AssetExportSession::markPriming(std::vector<MovieEditor::TrackEdit> edits)
{
    m_markingPriming = true;
    const QString path = m_outputURL.toLocalFile();
    // The pipeline stops on the worker too, before the edit: the encoders take a while to free their
    // frames, and the writer is done with the file once it has stopped.
    DispatchQueue::global().async([self = shared_from_this(),
                                   ending = std::shared_ptr<Export>(std::move(m_export)), path,
                                   edits = std::move(edits)]() mutable {
        ending.reset();
        const platform::Status edited = MovieEditor::setTrackEdits(path, edits);
        DispatchQueue::main().async([self, edited] {
            self->m_markingPriming = false;
            if (edited) {
                self->finish(Status::Completed, std::nullopt);
                return;
            }
            qCWarning(lcMedia) << "The exported movie cannot mark its sound encoder's priming:"
                               << edited.error().localizedFailureReason();
            self->finish(Status::Failed, AssetErrors::exportFailed(self->m_outputURL,
                                                                   edited.error().localizedFailureReason()));
        });
    });
}

} // namespace platform
