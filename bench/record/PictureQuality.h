#pragma once

#include "platform/core/Result.h"

#include <QString>

// The picture quality of the standard video settings: moving 1080p30 test content encoded exactly as a
// recording encodes it, compared frame by frame with the source (SSIM, by the ffmpeg command line).
namespace recordbench {

struct PictureQuality {
    double ssim = 0;
    double videoKbps = 0;
};

platform::Result<PictureQuality> measurePictureQuality(const QString& folder, int seconds);
// The bit rate of a movie's first video track, by ffprobe; 0 when it cannot be read.
double videoKbps(const QString& moviePath);

} // namespace recordbench
