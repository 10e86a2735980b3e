#include "platform/media/TrackEncoder.h"

#include "platform/media/MediaErrors.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MediaSettingsKeys.h"

#include <QThread>
#include <algorithm>
#include <gst/audio/audio.h>
#include <vector>

namespace platform {

namespace {

constexpr int AacFrameSamples = 1024;
constexpr guint EncoderThreads = 3;
// As many frames of look-ahead as B-frames (a single frame came out the same): at 1080p each holds
// about 10 MB, and a third changed neither the picture nor the bit rate measurably (SSIM 0.9992 and
// 0.9991, 13.46 and 13.45 Mbit/s on moving test content).
constexpr int EncoderLookahead = 2;
// x264's constant rate factor for the quality mode, and the rate ceiling that mode keeps (kbit/s):
// 50 Mbit/s stays within H.264 High level 4.1 at 1080p.
constexpr guint ConstantQuality = 21;
constexpr guint QualityRateCeilingKbps = 50'000;

struct Chain {
    std::vector<ElementRef> elements;
    int sampleRate = 0;
    qint64 priming = 0;
    std::shared_ptr<std::atomic<qint64>> encodedSamples = std::make_shared<std::atomic<qint64>>(0);

    GstElement* add(const char* factory)
    {
        ElementRef element = makeElement(factory);
        if (!element)
            return nullptr;
        elements.push_back(std::move(element));
        return elements.back().get();
    }
    GstElement* addCaps(GstCaps* caps)
    {
        const CapsRef owned = CapsRef::adopt(caps);
        GstElement* filter = add("capsfilter");
        if (filter)
            g_object_set(filter, "caps", owned.get(), nullptr);
        return filter;
    }
    void discard() { elements.clear(); }
};

// A pad probe's state, owned by the probe and freed with it.
template <typename State>
void addProbe(GstElement* element, const char* padName, GstPadProbeType type, GstPadProbeCallback callback,
              std::shared_ptr<State> state)
{
    const PadRef pad = PadRef::adopt(gst_element_get_static_pad(element, padName));
    gst_pad_add_probe(pad.get(), type, callback, new std::shared_ptr<State>(std::move(state)),
                      [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

template <typename State>
State& probeState(gpointer data)
{
    return **static_cast<std::shared_ptr<State>*>(data);
}

qint64 framesOf(GstBuffer* buffer, const GstAudioInfo& info)
{
    return GST_AUDIO_INFO_BPF(&info) > 0
               ? qint64(gst_buffer_get_size(buffer) / guint(GST_AUDIO_INFO_BPF(&info)))
               : 0;
}

// audioresample's drain at the end of a stream comes one output sample short (48 to 96 kHz: 48000 in,
// 95999 out). At the end, silence is fed after the last input sample so that the filter has what it
// needs, and the output is cut to the exact length. All of it runs on the resampler's streaming thread.
struct ExactResampling {
    GstAudioInfo input{};
    GstAudioInfo output{};
    qint64 inputFrames = 0;
    qint64 outputFrames = 0;
    GstClockTime inputEnd = GST_CLOCK_TIME_NONE;
    qint64 expectedOutput = -1; // known once the input has ended

    static constexpr qint64 DrainFrames = 256;

    static GstPadProbeReturn onInput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto& state = probeState<ExactResampling>(data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            state.inputFrames += framesOf(buffer, state.input);
            if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
                state.inputEnd = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
            return GST_PAD_PROBE_OK;
        }
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gst_audio_info_from_caps(&state.input, caps);
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
            state.drain(pad);
        }
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn onOutput(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        auto& state = probeState<ExactResampling>(data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
                GstCaps* caps = nullptr;
                gst_event_parse_caps(event, &caps);
                gst_audio_info_from_caps(&state.output, caps);
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const qint64 frames = framesOf(buffer, state.output);
        if (state.expectedOutput < 0 || state.outputFrames + frames <= state.expectedOutput) {
            state.outputFrames += frames;
            return GST_PAD_PROBE_OK;
        }
        const qint64 kept = std::max<qint64>(0, state.expectedOutput - state.outputFrames);
        if (kept == 0)
            return GST_PAD_PROBE_DROP;
        buffer = gst_buffer_make_writable(buffer);
        gst_buffer_resize(buffer, 0, gssize(kept * GST_AUDIO_INFO_BPF(&state.output)));
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale_int(guint64(kept), GST_SECOND, GST_AUDIO_INFO_RATE(&state.output));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        state.outputFrames += kept;
        return GST_PAD_PROBE_OK;
    }

    void drain(GstPad* inputPad)
    {
        const int inRate = GST_AUDIO_INFO_RATE(&input);
        const int outRate = GST_AUDIO_INFO_RATE(&output);
        if (inRate <= 0 || outRate <= 0 || inRate == outRate || expectedOutput >= 0)
            return;
        expectedOutput = qint64(gst_util_uint64_scale_int_round(guint64(inputFrames), outRate, inRate));
        GstBuffer* silence =
            gst_buffer_new_allocate(nullptr, gsize(DrainFrames * GST_AUDIO_INFO_BPF(&input)), nullptr);
        GstMapInfo map;
        gst_buffer_map(silence, &map, GST_MAP_WRITE);
        gst_audio_format_info_fill_silence(input.finfo, map.data, map.size);
        gst_buffer_unmap(silence, &map);
        GST_BUFFER_PTS(silence) = inputEnd;
        GST_BUFFER_DURATION(silence) = gst_util_uint64_scale_int(DrainFrames, GST_SECOND, inRate);
        // The stream lock is already held by this thread; the end-of-stream event follows the silence.
        gst_pad_chain(inputPad, silence);
    }
};

void keepResamplingExact(GstElement* resampler)
{
    auto state = std::make_shared<ExactResampling>();
    addProbe(resampler, "sink",
             GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
             ExactResampling::onInput, state);
    addProbe(resampler, "src",
             GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
             ExactResampling::onOutput, state);
}

// Counts the samples that reach the encoder, for the length of the track in the movie.
void countSamples(GstElement* element, std::shared_ptr<std::atomic<qint64>> counter)
{
    struct Counting {
        GstAudioInfo info{};
        std::shared_ptr<std::atomic<qint64>> counter;
    };
    auto state = std::make_shared<Counting>(Counting{{}, std::move(counter)});
    addProbe(
        element, "sink", GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& counting = probeState<Counting>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                *counting.counter += framesOf(GST_PAD_PROBE_INFO_BUFFER(info), counting.info);
            } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS) {
                GstCaps* caps = nullptr;
                gst_event_parse_caps(GST_PAD_PROBE_INFO_EVENT(info), &caps);
                gst_audio_info_from_caps(&counting.info, caps);
            }
            return GST_PAD_PROBE_OK;
        },
        state);
}

Result<GstElement*> required(Chain& chain, const char* factory)
{
    if (GstElement* element = chain.add(factory))
        return element;
    chain.discard();
    return MediaErrors::encoderNotAvailable(QString::fromUtf8(factory));
}

int intSetting(const QVariantMap& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

GstCaps* rawVideoCaps(const char* format, const QVariantMap& settings)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
    if (settings.contains(VideoWidthKey) && settings.contains(VideoHeightKey))
        gst_caps_set_simple(caps, "width", G_TYPE_INT, settings.value(VideoWidthKey).toInt(), "height",
                            G_TYPE_INT, settings.value(VideoHeightKey).toInt(), nullptr);
    if (settings.contains(VideoColorPropertiesKey))
        gst_caps_set_simple(caps, "colorimetry", G_TYPE_STRING, "bt709", nullptr);
    return caps;
}

const char* h264Profile(const QString& profileLevel)
{
    if (profileLevel.startsWith(QStringLiteral("H264_Baseline")))
        return "constrained-baseline";
    if (profileLevel.startsWith(QStringLiteral("H264_Main")))
        return "main";
    return "high";
}

Status addH264(Chain& chain, const QVariantMap& settings)
{
    const QVariantMap compression = settings.value(VideoCompressionPropertiesKey).toMap();
    chain.addCaps(rawVideoCaps("I420", settings));
    auto encoder = required(chain, "x264enc");
    if (!encoder)
        return encoder.error();
    const bool reorder = compression.value(VideoAllowFrameReorderingKey, true).toBool();
    // x264 holds about 19 MB per frame thread and 10 MB per look-ahead frame at 1080p. Sliced threads
    // with a short look-ahead keep a 1080p recording under 200 MB at the CPU of frame threads, for
    // about 0.4 % more bit rate at equal quality. B-frames kept as references would hold two more
    // reconstructed frames (22 MB at 1080p). x264enc keeps the preset's pyramid unless its property is
    // set, and a property set to its default is indistinguishable from an unset one, so the option is
    // given as x264's own.
    g_object_set(*encoder, "speed-preset", 3 /* veryfast */, "bframes", reorder ? 2 : 0, "b-adapt", reorder,
                 "key-int-max", intSetting(compression, VideoMaxKeyFrameIntervalKey, 60), "sliced-threads",
                 TRUE, "threads", EncoderThreads, "rc-lookahead", EncoderLookahead, "sync-lookahead", 0,
                 "option-string", "b-pyramid=none", nullptr);
    if (compression.contains(VideoAverageBitRateKey)) {
        g_object_set(*encoder, "bitrate",
                     guint(intSetting(compression, VideoAverageBitRateKey, 8'000'000) / 1000), nullptr);
    } else {
        // Constant quality: x264enc keeps its bit rate (2048 kbit/s by default) as a rate ceiling in this
        // mode, which would cap 1080p far below what the quality needs (about 14 Mbit/s on moving
        // content), so the ceiling is lifted to where it only bounds the level.
        gst_util_set_object_arg(G_OBJECT(*encoder), "pass", "qual");
        g_object_set(*encoder, "quantizer", ConstantQuality, "bitrate", QualityRateCeilingKbps, nullptr);
    }
    if (compression.value(VideoH264EntropyModeKey) == VideoH264EntropyModeCAVLC)
        g_object_set(*encoder, "cabac", FALSE, nullptr);
    chain.addCaps(gst_caps_new_simple("video/x-h264", "profile", G_TYPE_STRING,
                                      h264Profile(compression.value(VideoProfileLevelKey).toString()),
                                      nullptr));
    return required(chain, "h264parse") ? Status() : Status(MediaErrors::encoderNotAvailable("h264parse"));
}

Status addProRes(Chain& chain, const QVariantMap& settings, int profile)
{
    const bool alpha = profile >= 4;
    chain.addCaps(rawVideoCaps(alpha ? "Y444_10LE" : "I422_10LE", settings));
    auto encoder = required(chain, "avenc_prores_ks");
    if (!encoder)
        return encoder.error();
    g_object_set(*encoder, "profile", profile, "threads", 0, nullptr);
    return {};
}

Status addSimpleVideo(Chain& chain, const QVariantMap& settings, const char* format, const char* factory,
                      const char* parser)
{
    chain.addCaps(rawVideoCaps(format, settings));
    if (auto encoder = required(chain, factory); !encoder)
        return encoder.error();
    if (parser && !required(chain, parser))
        return MediaErrors::encoderNotAvailable(QString::fromUtf8(parser));
    return {};
}

// A queue in front of the encoder takes the gate's short bursts, so that the gate's thread, which takes
// the camera's frames, never waits for an encoder that is busy with one frame. With every track stamped
// from its first sample the gate hands on one or two frames at a time: a 1080p30 recording on a loaded
// machine never had more than two frames in this queue. Eight frames (a quarter second, 33 MB of raw
// 1080p) leave room for that; an encoder that falls further behind makes the gate's thread wait, and
// the raw-video queue in front of the gate then lets its oldest frame go rather than memory grow.
constexpr guint64 BurstQueueTime = GST_SECOND;
constexpr guint BurstQueueFrames = 8;

Status addVideo(Chain& chain, const QVariantMap& settings)
{
    GstElement* burstQueue = chain.add("queue");
    if (!burstQueue)
        return MediaErrors::encoderNotAvailable("queue");
    g_object_set(burstQueue, "max-size-buffers", BurstQueueFrames, "max-size-bytes", 0u, "max-size-time",
                 BurstQueueTime, nullptr);
    if (auto convert = required(chain, "videoconvert"); convert)
        g_object_set(*convert, "dither", 0, "n-threads", guint(std::max(1, QThread::idealThreadCount() / 2)),
                     nullptr);
    else
        return convert.error();
    if (settings.contains(VideoWidthKey) && !required(chain, "videoscale"))
        return MediaErrors::encoderNotAvailable("videoscale");
    const QString codec = settings.value(VideoCodecKey, VideoCodecTypeH264).toString();
    if (codec == VideoCodecTypeH264)
        return addH264(chain, settings);
    if (codec == VideoCodecTypeProRes422)
        return addProRes(chain, settings, 2);
    if (codec == VideoCodecTypeProRes422HQ)
        return addProRes(chain, settings, 3);
    if (codec == VideoCodecTypeProRes4444)
        return addProRes(chain, settings, 4);
    if (codec == VideoCodecTypeProRes4444XQ)
        return addProRes(chain, settings, 5);
    if (codec == VideoCodecTypeHEVC)
        return addSimpleVideo(chain, settings, "I420", "x265enc", "h265parse");
    if (codec == VideoCodecTypeJPEG)
        return addSimpleVideo(chain, settings, "I420", "jpegenc", nullptr);
    chain.discard();
    return MediaErrors::invalidOutputSettings(QStringLiteral("video codec \u201c%1\u201d").arg(codec));
}

Status addAudio(Chain& chain, const QVariantMap& settings)
{
    const quint32 format = settings.value(FormatIDKey, AudioFormatMPEG4AAC).toUInt();
    const int rate = intSetting(settings, SampleRateKey, 48000);
    const int channels = intSetting(settings, NumberOfChannelsKey, 2);
    if (!required(chain, "audioconvert"))
        return MediaErrors::encoderNotAvailable("audioconvert");
    auto resampler = required(chain, "audioresample");
    if (!resampler)
        return resampler.error();
    keepResamplingExact(*resampler);
    chain.sampleRate = rate;
    const char* sampleFormat = format == AudioFormatLossless   ? "S32LE"
                               : format == AudioFormatMPEG4AAC ? "F32LE"
                                                               : "S16LE";
    countSamples(
        chain.addCaps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, sampleFormat, "rate",
                                          G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr)),
        chain.encodedSamples);
    if (format == AudioFormatMPEG4AAC) {
        auto encoder = required(chain, "avenc_aac");
        if (!encoder)
            return encoder.error();
        g_object_set(*encoder, "bitrate", intSetting(settings, EncoderBitRateKey, 131072), nullptr);
        chain.priming = AacFrameSamples;
        return {};
    }
    if (format == AudioFormatLossless) {
        auto encoder = required(chain, "avenc_alac");
        return encoder ? Status() : Status(encoder.error());
    }
    if (format == AudioFormatLinearPCM)
        return {};
    chain.discard();
    return MediaErrors::invalidOutputSettings(QStringLiteral("audio format %1").arg(format));
}

// Adds a ghost of target to bin; the bin takes the ghost's floating reference.
bool addGhostPad(GstElement* bin, const char* name, GstElement* element, const char* padName)
{
    const PadRef target = PadRef::adopt(gst_element_get_static_pad(element, padName));
    GstPad* ghost = target ? gst_ghost_pad_new(name, target.get()) : nullptr;
    return ghost && gst_element_add_pad(bin, ghost);
}

Result<ElementRef> bundle(Chain& chain)
{
    // The muxer waits for every track in turn (a video encoder holds frames back for a while): a queue
    // after each encoder keeps that wait from reaching the capture branches.
    GstElement* queue = chain.add("queue");
    if (!queue)
        return MediaErrors::encoderNotAvailable("queue");
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(10 * GST_SECOND), nullptr);
    const ElementRef bin = ElementRef::adopt(gst_bin_new(nullptr));
    GstElement* previous = nullptr;
    for (const ElementRef& element : chain.elements) {
        if (!gst_bin_add(GST_BIN(bin.get()), element.get())) {
            qCWarning(lcMedia) << "Cannot put the encoder's" << GST_ELEMENT_NAME(element.get())
                               << "into its bin";
            return MediaErrors::invalidOutputSettings(QStringLiteral("an encoder that cannot be built"));
        }
        if (previous && !gst_element_link(previous, element.get())) {
            qCWarning(lcMedia) << "Cannot link the encoder's" << GST_ELEMENT_NAME(previous) << "to"
                               << GST_ELEMENT_NAME(element.get());
            return MediaErrors::invalidOutputSettings(
                QStringLiteral("an encoder that cannot take the stream"));
        }
        previous = element.get();
    }
    if (!addGhostPad(bin.get(), "sink", chain.elements.front().get(), "sink") ||
        !addGhostPad(bin.get(), "src", chain.elements.back().get(), "src")) {
        qCWarning(lcMedia) << "Cannot expose the encoder's pads";
        return MediaErrors::invalidOutputSettings(QStringLiteral("an encoder without its pads"));
    }
    return bin;
}

} // namespace

Result<TrackEncoder::Encoder> TrackEncoder::create(const QVariantMap& settings, MediaType mediaType)
{
    Chain chain;
    const Status status =
        mediaType == MediaType::Video ? addVideo(chain, settings) : addAudio(chain, settings);
    if (!status)
        return status.error();
    auto bin = bundle(chain);
    if (!bin)
        return bin.error();
    return Encoder{*bin, chain.sampleRate, chain.priming, chain.encodedSamples};
}

} // namespace platform
