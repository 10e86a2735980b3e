#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/GstRef.h"

#include <QVariantMap>
#include <gst/gst.h>

namespace platform {

// Turns a connection's output settings into the bin that encodes its stream for the movie: raw
// video or audio in through "sink", encoded data out through "src". Empty settings record H.264 or
// AAC at the device's own size and rate.
class TrackEncoder {
public:
    struct Encoder {
        ElementRef bin;
        // Samples of silence the encoder puts before the first input sample, as time.
        qint64 primingDuration = 0;
    };

    static Result<Encoder> create(const QVariantMap& settings, MediaType mediaType);
};

} // namespace platform
