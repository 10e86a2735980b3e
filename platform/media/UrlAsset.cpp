/*
 * Reads what a local movie file holds and keeps the outcome for the life of the object. The first
 * load() calls read() under the lock and stores its result, and later calls return a copy of that.
 * read() asks MovieIndex first and falls back to a GStreamer discoverer, whose stream infos become
 * tracks through videoTrack() and audioTrack(). A failure is stored like a success, so the same
 * object does not try a file again.
 */
#include "platform/media/UrlAsset.h"

#include "platform/core/Localization.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/DiscovererRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MovieIndex.h"

namespace platform {

namespace {

constexpr GstClockTime DiscoveryTimeout = 10 * GST_SECOND;

UrlAsset::Track videoTrack(GstDiscovererStreamInfo* stream)
{
    auto* video = GST_DISCOVERER_VIDEO_INFO(stream);
    UrlAsset::Track track;
    track.mediaType = MediaType::Video;
    const int width = int(gst_discoverer_video_info_get_width(video));
    const int height = int(gst_discoverer_video_info_get_height(video));
    const guint parN = gst_discoverer_video_info_get_par_num(video);
    const guint parD = gst_discoverer_video_info_get_par_denom(video);
    // Only the width is scaled by the pixel aspect ratio: 1440 stored pixels at 4:3 are shown as
    // 1440 * 4 / 3 = 1920, with the height unchanged. A ratio with a zero part leaves the stored
    // width as it is.
    const int displayWidth =
        parN > 0 && parD > 0 ? int(gst_util_uint64_scale_round(width, parN, parD)) : width;
    track.naturalSize = QSize(displayWidth, height);
    const guint rateN = gst_discoverer_video_info_get_framerate_num(video);
    const guint rateD = gst_discoverer_video_info_get_framerate_denom(video);
    // 30000 / 1001 gives about 29.97; the check keeps a zero denominator from being divided by.
    track.nominalFrameRate = rateD > 0 ? double(rateN) / rateD : 0;
    return track;
}

UrlAsset::Track audioTrack(GstDiscovererStreamInfo* stream)
{
    auto* audio = GST_DISCOVERER_AUDIO_INFO(stream);
    UrlAsset::Track track;
    track.mediaType = MediaType::Audio;
    track.channelCount = int(gst_discoverer_audio_info_get_channels(audio));
    track.sampleRate = int(gst_discoverer_audio_info_get_sample_rate(audio));
    return track;
}

} // namespace

QList<UrlAsset::Track> UrlAsset::Contents::tracksWithMediaType(MediaType type) const
{
    QList<Track> matching;
    for (const Track& track : tracks)
        if (track.mediaType == type)
            matching.append(track);
    return matching;
}

UrlAsset::UrlAsset(QUrl url)
    : m_url(std::move(url))
{}

Result<UrlAsset::Contents> UrlAsset::load() const
{
    // Held during the whole read, so that callers arriving at the same time wait for one result
    // instead of each reading the file.
    const std::lock_guard lock(m_mutex);
    if (!m_contents)
        m_contents = read();
    return *m_contents;
}

Result<UrlAsset::Contents> UrlAsset::read() const
{
    if (!m_url.isLocalFile())
        return AssetErrors::cannotOpen(m_url, localized("Only movie files on this computer can be opened."));
    // A failure here is not reported: the discoverer below gets its turn, and its error is the one
    // the caller sees.
    if (auto indexed = MovieIndex::read(m_url.toLocalFile()))
        return std::move(*indexed);
    MediaFramework::initialize();
    GError* rawError = nullptr;
    const auto discoverer = Ref<GstDiscoverer>::adopt(gst_discoverer_new(DiscoveryTimeout, &rawError));
    OwnedError error(rawError);
    if (!discoverer) {
        qCWarning(lcMedia) << "Cannot make a movie reader:" << (error ? error->message : "");
        return AssetErrors::cannotOpen(m_url, QString::fromUtf8(error ? error->message : ""));
    }
    const QByteArray uri = m_url.toEncoded();
    const auto info = Ref<GstDiscovererInfo>::adopt(
        gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &rawError));
    // rawError was still null when discovery received it, since a failed creation has already
    // returned; error now owns whatever discovery set.
    error.reset(rawError);
    // Tested before the general failure below, which would otherwise report a timeout with the
    // discoverer's own text.
    if (info && gst_discoverer_info_get_result(info.get()) == GST_DISCOVERER_TIMEOUT) {
        qCWarning(lcMedia) << "Reading the movie" << m_url.toLocalFile() << "did not finish in time";
        return AssetErrors::cannotOpen(m_url, localized("The movie could not be read in time."));
    }
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK) {
        const QString reason = QString::fromUtf8(error ? error->message : "not a movie");
        qCWarning(lcMedia) << "Cannot read the movie" << m_url.toLocalFile() << ":" << reason;
        return AssetErrors::cannotOpen(m_url, reason);
    }
    Contents contents;
    contents.durationNs = qint64(gst_discoverer_info_get_duration(info.get()));
    // Streams that are neither video nor audio are passed over, so a file holding nothing else
    // ends in the error below.
    for (const auto& stream :
         adoptList<GstDiscovererStreamInfo>(gst_discoverer_info_get_stream_list(info.get()))) {
        if (GST_IS_DISCOVERER_VIDEO_INFO(stream.get()))
            contents.tracks.append(videoTrack(stream.get()));
        else if (GST_IS_DISCOVERER_AUDIO_INFO(stream.get()))
            contents.tracks.append(audioTrack(stream.get()));
    }
    if (contents.tracks.isEmpty())
        return AssetErrors::cannotOpen(m_url, localized("The file holds no picture and no sound."));
    return contents;
}

} // namespace platform
