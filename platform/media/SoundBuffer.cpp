/*
 * Decodes a sound file into float samples in memory and adds such sounds into a longer buffer.
 * Decoding runs a temporary GStreamer pipeline: the decoder is linked to the converter only once
 * its pad appears, while the calling thread pulls converted samples from the sink and appends them
 * until the stream ends. Failures reported on the pipeline's bus become the reason in the returned
 * error. Mixing works on the sample vectors alone.
 */
#include "platform/media/SoundBuffer.h"

#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <gst/app/gstappsink.h>

namespace platform {

namespace {

// The limit applies to each pull, not to the whole file, so a long sound may take longer while
// samples keep coming.
constexpr GstClockTime pullTimeout = 10 * GST_SECOND;

Error decodeFailed(const QString& path, const QString& reason)
{
    qCWarning(lcMedia) << "The sound" << path << "could not be decoded:" << reason;
    return Error(
        CocoaErrorDomain, 259, // a file that is not in a readable format
        {{LocalizedDescriptionKey, QStringLiteral("The sound \u201c%1\u201d could not be read.").arg(path)},
         {LocalizedFailureReasonErrorKey, reason},
         {FilePathErrorKey, path}});
}

// Takes the first error waiting on the bus, discarding other messages before it; the result is
// empty when there is none.
QString busError(GstElement* pipeline)
{
    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline));
    const MessageRef message = MessageRef::adopt(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    if (!message)
        return {};
    GError* parsed = nullptr;
    gst_message_parse_error(message.get(), &parsed, nullptr);
    const OwnedError error(parsed);
    return QString::fromUtf8(error ? error->message : "unknown error");
}

// Called by the decoder for each pad it exposes. The first one that links is used; later streams
// of the file stay unconnected.
void linkDecodedPad(GstElement*, GstPad* pad, gpointer convert)
{
    const PadRef sinkPad =
        PadRef::adopt(gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink"));
    if (!gst_pad_is_linked(sinkPad.get()) && gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
        qCWarning(lcMedia) << "A decoded pad could not be linked to the converter";
}

} // namespace

// 1.5 seconds at 48000 Hz in stereo give 72000 frames, so 144000 zeros; a negative length gives an
// empty buffer.
SoundBuffer::SoundBuffer(double seconds, int sampleRate, int channels)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_samples(size_t(std::max<qint64>(0, std::llround(seconds * sampleRate))) * size_t(channels), 0.0f)
{}

Result<SoundBuffer> SoundBuffer::decode(const QString& path, int sampleRate, int channels)
{
    MediaFramework::initialize();
    const ElementRef pipeline = makeElement("pipeline");
    const ElementRef decoder = makeElement("uridecodebin");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef resample = makeElement("audioresample");
    const ElementRef sink = makeElement("appsink");
    if (!pipeline || !decoder || !convert || !resample || !sink)
        return decodeFailed(path, QStringLiteral("A decoding element is missing."));
    // These caps force the converter and resampler to the requested format, which lets the mapped
    // bytes be read as floats below.
    const CapsRef caps = CapsRef::adopt(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved", "rate",
        G_TYPE_INT, sampleRate, "channels", G_TYPE_INT, channels, nullptr));
    // Without sync the sink hands samples over as fast as they are decoded, not at playback speed.
    g_object_set(sink.get(), "caps", caps.get(), "sync", FALSE, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(decoder.get(), "uri", uri.constData(), nullptr);
    // The bin takes references of its own; ours keep the elements until the end of this function.
    gst_bin_add_many(GST_BIN(pipeline.get()), decoder.get(), convert.get(), resample.get(), sink.get(),
                     nullptr);
    if (!gst_element_link_many(convert.get(), resample.get(), sink.get(), nullptr))
        return decodeFailed(path, QStringLiteral("The converter could not be linked."));
    g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(linkDecodedPad), convert.get());

    SoundBuffer buffer(0.0, sampleRate, channels);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const QString reason = busError(pipeline.get());
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return decodeFailed(path, reason);
    }
    while (true) {
        const SampleRef sample =
            SampleRef::adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), pullTimeout));
        // A null sample means end of stream, an error or a timeout; the end-of-stream check after
        // the loop tells them apart.
        if (!sample)
            break;
        GstBuffer* data = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (!data || !gst_buffer_map(data, &map, GST_MAP_READ)) {
            qCWarning(lcMedia) << "A decoded buffer of" << path << "could not be read; it is left out";
            continue;
        }
        const auto* floats = reinterpret_cast<const float*>(map.data);
        buffer.m_samples.insert(buffer.m_samples.end(), floats, floats + map.size / sizeof(float));
        gst_buffer_unmap(data, &map);
    }
    const bool complete = gst_app_sink_is_eos(GST_APP_SINK(sink.get()));
    // Read before the pipeline goes to NULL, because that change flushes the bus and the error
    // would be lost.
    const QString reason = busError(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!complete || buffer.m_samples.empty())
        return decodeFailed(path, reason.isEmpty() ? QStringLiteral("The file holds no sound.") : reason);
    // frameCount() rounds down, so this cuts a trailing partial frame and keeps the channels
    // aligned.
    buffer.m_samples.resize(size_t(buffer.frameCount() * channels));
    return buffer;
}

qint64 SoundBuffer::mix(const SoundBuffer& source, double at, double length)
{
    if (source.m_sampleRate != m_sampleRate || source.m_channels != m_channels || at < 0.0 || length <= 0.0)
        return -1;
    const qint64 start = std::llround(at * m_sampleRate);
    // The shortest of three limits wins. At 48000 Hz, a 0.75 s source (36000 frames) with length
    // 0.6 (28800) at 0.5 in a 1 s buffer has 24000 frames of room, so 24000 are mixed. A start
    // beyond the end makes the room negative and gives -1.
    const qint64 frames =
        std::min({source.frameCount(), std::llround(length * m_sampleRate), frameCount() - start});
    if (frames <= 0)
        return -1;
    float* target = m_samples.data() + start * m_channels;
    const float* added = source.m_samples.data();
    for (qint64 i = 0; i < frames * m_channels; ++i)
        target[i] = std::clamp(target[i] + added[i], -1.0f, 1.0f);
    return start;
}

} // namespace platform
