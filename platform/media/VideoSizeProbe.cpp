/*
 * Finds a movie's display size by running a file source and a demuxer just far enough for the
 * tracks to be announced. The demuxer's streaming thread gives each new pad a sink through
 * sinkTrack(), then tracksKnown() posts a message on the bus, where read() waits for it, for an
 * error or for the time-out. The size is then taken from the caps on the demuxer's pads, and the
 * pipeline is shut down on each of these outcomes.
 */
#include "platform/media/VideoSizeProbe.h"

#include "platform/core/Localization.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QFile>

namespace platform {

namespace {

// Bounds the wait in read(), so a file that yields neither tracks nor an error cannot block the
// caller for good.
constexpr GstClockTime ReadTimeout = 10 * GST_SECOND;

// Runs on the demuxer's streaming thread. Every track ends in a sink that takes its first sample
// without holding up the state change: the demuxer's one thread feeds them all, and a sink prerolling
// would keep the others waiting.
void sinkTrack(GstElement*, GstPad* pad, gpointer pipeline)
{
    const ElementRef sink = makeElement("fakesink");
    if (sink)
        g_object_set(sink.get(), "async", FALSE, nullptr);
    if (!sink || !gst_bin_add(GST_BIN(pipeline), sink.get())) {
        qCWarning(lcMedia) << "Cannot end a track of the movie being measured";
        return;
    }
    const PadRef sinkPad = PadRef::adopt(gst_element_get_static_pad(sink.get(), "sink"));
    // An element added to a running pipeline does not follow its state by itself, and would refuse
    // data until synced. A failure is just logged, because the size is read from the demuxer's pad
    // and not from the sink.
    if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK ||
        !gst_element_sync_state_with_parent(sink.get()))
        qCWarning(lcMedia) << "Cannot link a track of the movie being measured";
}

// Runs on the demuxer's streaming thread once every track has its pad, with its format.
void tracksKnown(GstElement* demuxer, gpointer)
{
    // The bus carries the news from the streaming thread to the thread blocked in read().
    gst_element_post_message(
        demuxer, gst_message_new_application(GST_OBJECT(demuxer), gst_structure_new_empty("tracks-known")));
}

// The display size of the first video pad, pixel aspect ratio applied; empty when there is none.
QSize firstVideoSize(GstElement* demuxer)
{
    QSize size;
    GstIterator* pads = gst_element_iterate_src_pads(demuxer);
    const Owned<GstIterator> owned(pads);
    GValue item = G_VALUE_INIT;
    // A video pad with a zero width or height leaves the size empty, so the search goes on to the
    // next pad.
    while (size.isEmpty() && gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        const CapsRef caps = CapsRef::adopt(gst_pad_get_current_caps(pad));
        const GstStructure* structure = caps ? gst_caps_get_structure(caps.get(), 0) : nullptr;
        int width = 0;
        int height = 0;
        if (structure && g_str_has_prefix(gst_structure_get_name(structure), "video/") &&
            gst_structure_get_int(structure, "width", &width) &&
            gst_structure_get_int(structure, "height", &height)) {
            int parN = 1;
            int parD = 1;
            // A missing or non-positive ratio counts as square pixels.
            if (!gst_structure_get_fraction(structure, "pixel-aspect-ratio", &parN, &parD) || parN <= 0 ||
                parD <= 0)
                parN = parD = 1;
            // Only the width is stretched: 720x576 with a pixel aspect ratio of 16/15 gives 720 *
            // 16 / 15 = 768, so 768x576.
            size = QSize(int(gst_util_uint64_scale_round(guint64(width), guint(parN), guint(parD))), height);
        }
        // Drops the reference to this pad but keeps the value's type for the next round.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    return size;
}

} // namespace

Result<QSize> VideoSizeProbe::read(const QUrl& url)
{
    if (!url.isLocalFile())
        return AssetErrors::cannotOpen(url, localized("Only movie files on this computer can be opened."));
    MediaFramework::initialize();
    const ElementRef pipeline = ElementRef::adopt(gst_pipeline_new("video-size-probe"));
    const ElementRef source = makeElement("filesrc");
    const ElementRef demuxer = makeElement("qtdemux");
    if (!pipeline || !source || !demuxer)
        return AssetErrors::cannotOpen(url, localized("A media component cannot be started."));
    g_object_set(source.get(), "location", QFile::encodeName(url.toLocalFile()).constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), demuxer.get(), nullptr);
    if (!gst_element_link(source.get(), demuxer.get()))
        return AssetErrors::cannotOpen(url, localized("A media component cannot be started."));
    // Connected before the state change, since pads can appear as soon as data flows.
    g_signal_connect(demuxer.get(), "pad-added", G_CALLBACK(sinkTrack), pipeline.get());
    g_signal_connect(demuxer.get(), "no-more-pads", G_CALLBACK(tracksKnown), nullptr);

    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline.get()));
    // PAUSED is enough for the demuxer to read the index and add its pads. The result is not
    // looked at here: a failure shows up as an error message on the bus, or as a time-out.
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    const MessageRef message = MessageRef::adopt(gst_bus_timed_pop_filtered(
        bus.get(), ReadTimeout, GstMessageType(GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR)));
    // Read before the pipeline goes to NULL, because the demuxer removes its track pads on the way
    // down. The message is null after a time-out.
    const QSize size = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_APPLICATION
                           ? firstVideoSize(demuxer.get())
                           : QSize();
    QString reason;
    if (!message) {
        reason = localized("The movie could not be read in time.");
    } else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        GError* parsed = nullptr;
        gst_message_parse_error(message.get(), &parsed, nullptr);
        const OwnedError error(parsed);
        reason = QString::fromUtf8(error ? error->message : "not a movie");
    }
    // Stops the streaming thread before the references are released; GStreamer requires elements
    // to be in NULL when they are freed.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!reason.isEmpty())
        return AssetErrors::cannotOpen(url, reason);
    // Tracks without a video among them end here too, with an empty size and no error.
    return size;
}

} // namespace platform
