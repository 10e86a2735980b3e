/*
 * Measures what the standard video settings do to a picture, by encoding generated frames and
 * comparing them with the same frames generated again. measurePictureQuality first has encodeMovie
 * write the movie, then starts ffmpeg on it and on a named pipe that writeReference fills while
 * ffmpeg reads. Both passes take their frames from movingSource and cameraCaps; if one pass used
 * other content, size or rate, the frames would no longer correspond. runToEnd blocks the calling
 * thread during each pass.
 */
#include "PictureQuality.h"

#include "BenchmarkMedia.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/TrackEncoder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace platform;

namespace recordbench {

namespace {

Error failure(const QString& what)
{
    return MediaErrors::runtimeFailure(what);
}

// A test source of moving content: the colour bars scroll, so every frame differs from the last.
ElementRef movingSource(int frames)
{
    // The source ends the stream after num-buffers frames, which is what lets runToEnd return. At
    // 8 pixels a frame the bars have moved by the full width of 1920 after 240 frames, or 8
    // seconds.
    ElementRef source = makeElement("videotestsrc");
    g_object_set(source.get(), "num-buffers", frames, "horizontal-speed", MovingSpeed, nullptr);
    return source;
}

// Takes over the caller's reference to the caps; the filter holds its own, so this one is released
// on return.
ElementRef capsFilter(GstCaps* caps)
{
    const CapsRef owned = CapsRef::adopt(caps);
    ElementRef filter = makeElement("capsfilter");
    g_object_set(filter.get(), "caps", owned.get(), nullptr);
    return filter;
}

// Waits up to ten minutes for the end of the stream or an error, whichever comes first; no message
// at all means that the time ran out.
Status runToEnd(GstElement* pipeline)
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return failure(QStringLiteral("The pipeline did not start."));
    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline));
    const MessageRef message = MessageRef::adopt(gst_bus_timed_pop_filtered(
        bus.get(), 600 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // Stops the elements whatever the outcome, which also closes the file sink's output before the
    // caller uses it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!message || GST_MESSAGE_TYPE(message.get()) != GST_MESSAGE_EOS)
        return failure(QStringLiteral("The pipeline did not reach its end."));
    return {};
}

// Links the elements in the order given. A null element is caught before it reaches the bin and
// makes the whole pipeline an error.
Result<ElementRef> linkedPipeline(const std::vector<ElementRef>& elements)
{
    ElementRef pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
    GstElement* previous = nullptr;
    for (const ElementRef& element : elements) {
        if (!element || !gst_bin_add(GST_BIN(pipeline.get()), element.get()))
            return failure(QStringLiteral("An element is missing."));
        if (previous && !gst_element_link(previous, element.get()))
            return failure(QStringLiteral("Two elements do not link."));
        previous = element.get();
    }
    return pipeline;
}

// Returns a new reference, meant to be passed straight to capsFilter, which adopts it.
GstCaps* cameraCaps()
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, Width,
                               "height", G_TYPE_INT, Height, "framerate", GST_TYPE_FRACTION, FrameRate, 1,
                               nullptr);
}

Status encodeMovie(const QString& path, int frames)
{
    auto encoder = TrackEncoder::create(standardVideoSettings(), MediaType::Video);
    if (!encoder)
        return encoder.error();
    // qtmux completes the movie's index at the end of the stream, so the file is readable only
    // after runToEnd has succeeded.
    ElementRef mux = makeElement("qtmux");
    ElementRef sink = makeElement("filesink");
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    auto pipeline = linkedPipeline({movingSource(frames), capsFilter(cameraCaps()), encoder->bin, mux, sink});
    return pipeline ? runToEnd(pipeline->get()) : Status(pipeline.error());
}

// The same frames as raw 4:2:0 video into a named pipe, which ffmpeg reads as it compares.
Status writeReference(const QString& fifo, int frames)
{
    ElementRef convert = makeElement("videoconvert");
    // Zero selects no dithering, which would otherwise add noise to the reference that the encoded
    // picture is judged by.
    g_object_set(convert.get(), "dither", 0, nullptr);
    ElementRef sink = makeElement("filesink");
    g_object_set(sink.get(), "location", QFile::encodeName(fifo).constData(), nullptr);
    // The Y4M header carries the size and frame rate, so ffmpeg needs no options to read the raw
    // frames.
    auto pipeline = linkedPipeline(
        {movingSource(frames), capsFilter(cameraCaps()), convert,
         capsFilter(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr)),
         makeElement("y4menc"), sink});
    return pipeline ? runToEnd(pipeline->get()) : Status(pipeline.error());
}

} // namespace

double videoKbps(const QString& moviePath)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=bit_rate"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), moviePath});
    if (!probe.waitForFinished(60000))
        return 0;
    // ffprobe prints bits per second: "8000000" gives 8000. Empty or non-numeric output converts
    // to 0.
    return probe.readAllStandardOutput().trimmed().toDouble() / 1000;
}

Result<PictureQuality> measurePictureQuality(const QString& folder, int seconds)
{
    // Ten seconds at 30 frames a second make 300 frames, the same count for both passes.
    const int frames = seconds * FrameRate;
    const QString movie = folder + QStringLiteral("/quality.mov");
    const QString fifo = folder + QStringLiteral("/reference.y4m");
    if (const Status encoded = encodeMovie(movie, frames); !encoded)
        return encoded.error();
    // Fails if the path already exists, so a pipe must be gone before the same folder is used
    // again.
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return Error::fromErrno(errno);
    // The reader has to be started before the reference is written: opening a pipe for writing
    // blocks until something opens it for reading.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), movie,
                  QStringLiteral("-i"), fifo, QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]ssim"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted())
        return failure(QStringLiteral("ffmpeg did not start."));
    const Status written = writeReference(fifo, frames);
    // Once the writer has closed the pipe, ffmpeg reaches the end of its second input and prints
    // its summary.
    ffmpeg.waitForFinished(600000);
    // Removed before the result is examined, so it goes after a failed write too.
    QFile::remove(fifo);
    if (!written)
        return written.error();
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    // ffmpeg's summary goes to standard error; from "All:0.987654 (19.08)" this captures 0.987654,
    // the mean over all planes.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(log);
    if (!match.hasMatch())
        return failure(QStringLiteral("ffmpeg gave no SSIM: ") + log.right(400));
    // The bit rate is read from the movie, so this has to come before the movie is removed.
    const PictureQuality quality{match.captured(1).toDouble(), videoKbps(movie)};
    QFile::remove(movie);
    return quality;
}

} // namespace recordbench
