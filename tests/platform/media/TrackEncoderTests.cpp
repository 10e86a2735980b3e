#include "MediaTestSupport.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/media/TrackEncoder.h"

#include <QTemporaryDir>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;

namespace {

constexpr int InputRate = 48000;
constexpr int BufferSamples = 480;

// Feeds `samples` mono S16 samples at 48 kHz through the encoder for these settings into a movie.
void encodeMovie(const QString& path, const QVariantMap& settings, qint64 samples)
{
    MediaFramework::initialize();
    auto encoder = TrackEncoder::create(settings, MediaType::Audio);
    ASSERT_TRUE(encoder) << encoder.error().localizedDescription().toStdString();
    const ElementRef pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
    const ElementRef source = makeElement("appsrc");
    const ElementRef mux = makeElement("qtmux");
    const ElementRef sink = makeElement("filesink");
    const CapsRef caps = CapsRef::adopt(
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, InputRate,
                            "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr));
    g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    g_object_set(sink.get(), "location", path.toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), encoder->bin.get(), mux.get(), sink.get(),
                     nullptr);
    ASSERT_TRUE(gst_element_link_many(source.get(), encoder->bin.get(), mux.get(), sink.get(), nullptr));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    for (qint64 pushed = 0; pushed < samples;) {
        const qint64 count = std::min<qint64>(BufferSamples, samples - pushed);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(count * 2), nullptr);
        gst_buffer_memset(buffer, 0, 0x10, gsize(count * 2));
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(guint64(pushed), GST_SECOND, InputRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(guint64(count), GST_SECOND, InputRate);
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer), GST_FLOW_OK);
        pushed += count;
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline.get()));
    const MessageRef message = MessageRef::adopt(gst_bus_timed_pop_filtered(
        bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    ASSERT_TRUE(message);
    EXPECT_EQ(GST_MESSAGE_TYPE(message.get()), GST_MESSAGE_EOS);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    EXPECT_EQ(encoder->encodedSamples->load(), samples * settings.value(SampleRateKey).toInt() / InputRate);
}

} // namespace

// A converted rate keeps the track exact to the sample: N samples at 48 kHz become 2N in a 96 kHz
// lossless track, as both demuxers and decoders count them.
TEST(TrackEncoder, ResampledLosslessAudioKeepsItsExactLength)
{
    constexpr qint64 InputSamples = 48000 + 77;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("track.mov"));
    encodeMovie(path, {{FormatIDKey, AudioFormatLossless}, {SampleRateKey, 96000}, {NumberOfChannelsKey, 2}},
                InputSamples);
    const FfprobeInfo probed = ffprobe(path);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    ASSERT_EQ(probed.audioLengths.size(), size_t(1));
    EXPECT_EQ(probed.audioLengths[0], 2 * InputSamples);
    EXPECT_EQ(qint64(ffmpegAudioTrack(path, 0).size()), 2 * InputSamples);
    EXPECT_EQ(qint64(decodeAudioTrack(path, 0, 96000).size()), 2 * InputSamples);
}
