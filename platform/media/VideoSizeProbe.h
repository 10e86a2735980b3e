#pragma once

#include "platform/core/Result.h"

#include <QSize>
#include <QUrl>

namespace platform {

// The size at which a QuickTime or MPEG-4 movie's first video track is shown, as the file's index
// describes it: read by the demuxer alone, without decoding, in a few milliseconds where reading the
// whole asset (UrlAsset) takes a fraction of a second.
//
// Threads: any thread; read() blocks while the file's index is read.
class VideoSizeProbe {
public:
    // Empty for a movie without video; an error for a file that is no such movie.
    static Result<QSize> read(const QUrl& url);
};

} // namespace platform
