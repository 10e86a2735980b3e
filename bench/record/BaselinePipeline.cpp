/*
 * Builds the argument list for a gst-launch-1.0 recording of one camera and several microphones.
 * Elements are created and configured in code, then turned into tokens, so the line carries their
 * actual properties. Each track runs from source through caps, queue and encoder to a numbered pad
 * of the muxer, which is described last under the name the tracks refer to. The first source or
 * encoder that cannot be made ends the build with its error.
 */
#include "BaselinePipeline.h"

#include "BenchmarkMedia.h"
#include "ElementDescription.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/TrackEncoder.h"

using namespace platform;

namespace recordbench {

namespace {

// The queue in front of each track's gate, as the movie-file output makes it: a few frames of raw video
// that let the oldest go when full, a few seconds of audio.
constexpr guint VideoCaptureQueueFrames = 4;
constexpr guint64 AudioCaptureQueueTime = 3 * GST_SECOND;
// The movie writer's reserved index: its length and update period.
constexpr guint64 ReservedIndexDuration = 4 * 3600 * GST_SECOND;
constexpr guint64 IndexUpdatePeriod = GST_SECOND;

// A limit of 0 is switched off, leaving one that counts: buffers for video, time for audio. The
// audio queue is not leaky, so when full it blocks its source instead of dropping sound.
QStringList captureQueue(MediaType type)
{
    const ElementRef queue = makeElement("queue");
    if (type == MediaType::Video) {
        g_object_set(queue.get(), "max-size-buffers", VideoCaptureQueueFrames, "max-size-bytes", 0u,
                     "max-size-time", guint64(0), nullptr);
        gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    } else {
        g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     AudioCaptureQueueTime, nullptr);
    }
    return describeElement(queue.get());
}

Result<QStringList> track(const CaptureDeviceInput& input, const QVariantMap& settings, int buffers,
                          const QString& muxPad)
{
    auto source = input.createSourceElement();
    if (!source)
        return source.error();
    // The source ends its stream after this many buffers, which is what stops the recording.
    g_object_set(source->get(), "num-buffers", buffers, nullptr);
    auto encoder = TrackEncoder::create(settings, input.mediaType());
    if (!encoder)
        return encoder.error();
    QStringList tokens = describeElement(source->get());
    tokens << QStringLiteral("!") << capsDescription(input.createCaps().get()) << QStringLiteral("!")
           << captureQueue(input.mediaType()) << QStringLiteral("!") << describeChain(encoder->bin.get())
           << QStringLiteral("!") << muxPad;
    return tokens;
}

QStringList muxer(const QString& moviePath)
{
    const ElementRef mux = makeElement("qtmux");
    // With both index properties set, qtmux reserves room for the index and refreshes it while
    // recording. The movie timescale equals the audio rate, so one unit is one sample.
    g_object_set(mux.get(), "reserved-max-duration", ReservedIndexDuration, "reserved-moov-update-period",
                 IndexUpdatePeriod, "movie-timescale", guint(AudioRate), nullptr);
    QStringList tokens = describeElement(mux.get());
    tokens << QStringLiteral("name=mux") << QStringLiteral("!") << QStringLiteral("filesink")
           << QStringLiteral("location=%1").arg(moviePath) << QStringLiteral("async=false");
    return tokens;
}

} // namespace

Result<QStringList> baselineArguments(const QString& moviePath, int seconds)
{
    QStringList arguments{QStringLiteral("gst-launch-1.0"), QStringLiteral("-q"), QStringLiteral("-e")};
    auto video =
        track(*createCamera(), standardVideoSettings(), seconds * FrameRate, QStringLiteral("mux.video_0"));
    if (!video)
        return video.error();
    arguments << *video;
    // Pads are numbered from 0 per microphone. The buffer count drops any remainder: 10 s at 48000
    // Hz in buffers of 1024 would be 468, not 468.75.
    for (int index = 0; index < Microphones; ++index) {
        auto audio = track(*createMicrophone(index), standardAudioSettings(),
                           seconds * AudioRate / SamplesPerBuffer, QStringLiteral("mux.audio_%1").arg(index));
        if (!audio)
            return audio.error();
        arguments << *audio;
    }
    return arguments << muxer(moviePath);
}

} // namespace recordbench
