#include "platform/media/MovieIndex.h"

#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QFile>

namespace platform {

namespace {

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
        qCWarning(lcMedia) << "Cannot end a track of the movie being read";
        return;
    }
    const PadRef sinkPad = PadRef::adopt(gst_element_get_static_pad(sink.get(), "sink"));
    if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK ||
        !gst_element_sync_state_with_parent(sink.get()))
        qCWarning(lcMedia) << "Cannot link a track of the movie being read";
}

// Runs on the demuxer's streaming thread once every track has its pad, with its format.
void tracksKnown(GstElement* demuxer, gpointer)
{
    gst_element_post_message(
        demuxer, gst_message_new_application(GST_OBJECT(demuxer), gst_structure_new_empty("tracks-known")));
}

// Adds the picture or sound track of that format (others are left out, as the full reading does);
// false when the format leaves out what a track needs.
bool addTrack(const GstStructure* format, QList<UrlAsset::Track>& tracks)
{
    UrlAsset::Track track;
    const char* name = gst_structure_get_name(format);
    if (g_str_has_prefix(name, "video/")) {
        int width = 0;
        int height = 0;
        if (!gst_structure_get_int(format, "width", &width) ||
            !gst_structure_get_int(format, "height", &height))
            return false;
        int parN = 1;
        int parD = 1;
        if (!gst_structure_get_fraction(format, "pixel-aspect-ratio", &parN, &parD) || parN <= 0 || parD <= 0)
            parN = parD = 1;
        track.mediaType = MediaType::Video;
        track.naturalSize =
            QSize(int(gst_util_uint64_scale_round(guint64(width), guint(parN), guint(parD))), height);
        int rateN = 0;
        int rateD = 0;
        if (gst_structure_get_fraction(format, "framerate", &rateN, &rateD) && rateN > 0 && rateD > 0)
            track.nominalFrameRate = double(rateN) / rateD;
    } else if (g_str_has_prefix(name, "audio/")) {
        track.mediaType = MediaType::Audio;
        if (!gst_structure_get_int(format, "channels", &track.channelCount) ||
            !gst_structure_get_int(format, "rate", &track.sampleRate))
            return false;
    } else {
        return true;
    }
    tracks.append(track);
    return true;
}

// The tracks in the file's order; nothing when a track's format is not fully known.
std::optional<QList<UrlAsset::Track>> tracksOf(GstElement* demuxer)
{
    QList<UrlAsset::Track> tracks;
    GstIterator* pads = gst_element_iterate_src_pads(demuxer);
    const Owned<GstIterator> owned(pads);
    GValue item = G_VALUE_INIT;
    bool complete = true;
    while (complete && gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        const CapsRef caps = CapsRef::adopt(gst_pad_get_current_caps(pad));
        complete =
            caps && !gst_caps_is_empty(caps.get()) && addTrack(gst_caps_get_structure(caps.get(), 0), tracks);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    if (!complete)
        return std::nullopt;
    return tracks;
}

} // namespace

std::optional<UrlAsset::Contents> MovieIndex::read(const QString& path)
{
    MediaFramework::initialize();
    const ElementRef pipeline = ElementRef::adopt(gst_pipeline_new("movie-index"));
    const ElementRef source = makeElement("filesrc");
    const ElementRef demuxer = makeElement("qtdemux");
    if (!pipeline || !source || !demuxer)
        return std::nullopt;
    g_object_set(source.get(), "location", QFile::encodeName(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), demuxer.get(), nullptr);
    if (!gst_element_link(source.get(), demuxer.get()))
        return std::nullopt;
    g_signal_connect(demuxer.get(), "pad-added", G_CALLBACK(sinkTrack), pipeline.get());
    g_signal_connect(demuxer.get(), "no-more-pads", G_CALLBACK(tracksKnown), nullptr);

    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    const MessageRef message = MessageRef::adopt(gst_bus_timed_pop_filtered(
        bus.get(), ReadTimeout, GstMessageType(GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR)));
    std::optional<UrlAsset::Contents> contents;
    if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_APPLICATION) {
        gint64 duration = 0;
        auto tracks = tracksOf(demuxer.get());
        if (tracks && !tracks->isEmpty() &&
            gst_element_query_duration(demuxer.get(), GST_FORMAT_TIME, &duration) && duration > 0)
            contents = UrlAsset::Contents{std::move(*tracks), duration};
    }
    if (!contents)
        qCDebug(lcMedia) << "The movie's index alone does not describe" << path << "; it is read whole";
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return contents;
}

} // namespace platform
