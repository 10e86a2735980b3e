#include "platform/media/TrackEncoder.h"

#include "platform/media/MediaErrors.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MediaSettingsKeys.h"

#include <QThread>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr int AacFrameSamples = 1024;

struct Chain {
    std::vector<ElementRef> elements;
    qint64 priming = 0;

    GstElement* add(const char* factory)
    {
        ElementRef element = makeElement(factory);
        if (!element)
            return nullptr;
        elements.push_back(std::move(element));
        return elements.back().get();
    }
    void addCaps(GstCaps* caps)
    {
        const CapsRef owned = CapsRef::adopt(caps);
        if (GstElement* filter = add("capsfilter"))
            g_object_set(filter, "caps", owned.get(), nullptr);
    }
    void discard() { elements.clear(); }
};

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
    // Every frame thread and look-ahead frame holds several full-size planes (about 10 MB at 1080p):
    // a few threads and a short look-ahead keep a 1080p recording near 200 MB and still run in real time.
    const guint threads = guint(std::clamp(QThread::idealThreadCount(), 1, 3));
    g_object_set(*encoder, "speed-preset", 3 /* veryfast */, "bframes", reorder ? 2 : 0, "b-adapt", reorder,
                 "key-int-max", intSetting(compression, VideoMaxKeyFrameIntervalKey, 60), "threads", threads,
                 "rc-lookahead", 5, "sync-lookahead", 0, nullptr);
    if (compression.contains(VideoAverageBitRateKey))
        g_object_set(*encoder, "bitrate",
                     guint(intSetting(compression, VideoAverageBitRateKey, 8'000'000) / 1000), nullptr);
    else
        gst_util_set_object_arg(G_OBJECT(*encoder), "pass", "qual");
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

Status addVideo(Chain& chain, const QVariantMap& settings)
{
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
    if (!required(chain, "audioconvert") || !required(chain, "audioresample"))
        return MediaErrors::encoderNotAvailable("audioconvert");
    const char* sampleFormat = format == AudioFormatLossless   ? "S32LE"
                               : format == AudioFormatMPEG4AAC ? "F32LE"
                                                               : "S16LE";
    chain.addCaps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, sampleFormat, "rate",
                                      G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr));
    if (format == AudioFormatMPEG4AAC) {
        auto encoder = required(chain, "avenc_aac");
        if (!encoder)
            return encoder.error();
        g_object_set(*encoder, "bitrate", intSetting(settings, EncoderBitRateKey, 131072), nullptr);
        chain.priming = qint64(gst_util_uint64_scale_int(AacFrameSamples, GST_SECOND, rate));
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
        const bool added = gst_bin_add(GST_BIN(bin.get()), element.get());
        if (!added || (previous && !gst_element_link(previous, element.get()))) {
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
    return Encoder{*bin, chain.priming};
}

} // namespace platform
