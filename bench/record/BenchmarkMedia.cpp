/*
 * Supplies the synthetic camera and microphones and the encoder settings that a recording
 * benchmark feeds to its pipelines. Each device wraps a function that makes a GStreamer test
 * source, together with its format, and the settings are maps under the media layer's keys.
 * Sharing them keeps the compared recordings alike.
 */
#include "BenchmarkMedia.h"

#include "platform/media/MediaSettingsKeys.h"

using namespace platform;

namespace recordbench {

std::shared_ptr<CaptureDeviceInput> createCamera()
{
    // YUY2, like the test cameras and most webcams, so the recording converts as it would for real.
    const CapsRef caps = CapsRef::adopt(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, Width, "height", G_TYPE_INT,
        Height, "framerate", GST_TYPE_FRACTION, FrameRate, 1, nullptr));
    // The 0 stands where the microphone passes its channel count.
    return CaptureDeviceInput::createWithSource(
        QStringLiteral("camera"), MediaType::Video,
        [] {
            ElementRef source = makeElement("videotestsrc");
            // A live source is paced by the clock; otherwise frames would come as fast as the
            // encoder takes them.
            g_object_set(source.get(), "is-live", TRUE, nullptr);
            return source;
        },
        0, caps.get());
}

std::shared_ptr<CaptureDeviceInput> createMicrophone(int index)
{
    return CaptureDeviceInput::createWithSource(
        QStringLiteral("microphone%1").arg(index), MediaType::Audio,
        [] {
            ElementRef source = makeElement("audiotestsrc");
            // baselineArguments() divides by the same buffer size to turn seconds into a buffer
            // count, so the two have to agree.
            g_object_set(source.get(), "is-live", TRUE, "samplesperbuffer", SamplesPerBuffer, nullptr);
            return source;
        },
        AudioChannels);
}

QVariantMap standardVideoSettings()
{
    return {
        {VideoCodecKey, VideoCodecTypeH264},
        {VideoColorPropertiesKey, QVariantMap{{VideoColorPrimariesKey, VideoColorPrimaries_ITU_R_709_2},
                                              {VideoTransferFunctionKey, VideoTransferFunction_ITU_R_709_2},
                                              {VideoYCbCrMatrixKey, VideoYCbCrMatrix_ITU_R_709_2}}},
        {VideoCompressionPropertiesKey,
         QVariantMap{{VideoProfileLevelKey, VideoProfileLevelH264HighAutoLevel},
                     {VideoAllowFrameReorderingKey, true}}}};
}

QVariantMap standardAudioSettings()
{
    // The bit rate is in bits per second: 128 times 1024.
    return {{FormatIDKey, AudioFormatMPEG4AAC},
            {SampleRateKey, AudioRate},
            {NumberOfChannelsKey, AudioChannels},
            {EncoderBitRateKey, 131072}};
}

} // namespace recordbench
