#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureDevice.h"

#include <QList>
#include <QSize>
#include <QUrl>
#include <mutex>
#include <optional>

namespace platform {

// A movie file and what it holds, read from the file the first time someone asks.
//
// Threads: any thread may call any function; load() blocks while the file is read (a fraction of a
// second for a local movie, at most a few seconds).
class UrlAsset {
public:
    struct Track {
        MediaType mediaType = MediaType::Video;
        QSize naturalSize;           // video: as displayed, pixel aspect ratio applied
        double nominalFrameRate = 0; // video: frames per second; 0 when not known
        int channelCount = 0;        // audio
        int sampleRate = 0;          // audio
    };
    struct Contents {
        QList<Track> tracks; // in the file's order
        qint64 durationNs = 0;

        QList<Track> tracksWithMediaType(MediaType type) const;
    };

    explicit UrlAsset(QUrl url);
    UrlAsset(const UrlAsset&) = delete;
    UrlAsset& operator=(const UrlAsset&) = delete;

    QUrl url() const { return m_url; }
    // The tracks and duration, or why the file is no movie that can be read.
    Result<Contents> load() const;

private:
    Result<Contents> read() const;

    const QUrl m_url;
    mutable std::mutex m_mutex;
    mutable std::optional<Result<Contents>> m_contents;
};

} // namespace platform
