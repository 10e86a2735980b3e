#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/GstRef.h"

#include <QVariantMap>
#include <atomic>
#include <gst/gst.h>
#include <memory>

namespace platform {

// Turns a connection's output settings into the bin that encodes its stream for the movie: raw
// video or audio in through "sink", encoded data out through "src". Empty settings record H.264 or
// AAC at the device's own size and rate. Audio converted to another rate keeps its length exact to
// the sample: N input samples become N * out / in (rounded) output samples.
//
// Threads: the counters are written on the bin's streaming thread and may be read from any thread.
class TrackEncoder {
public:
    struct Encoder {
        ElementRef bin;
        // Audio: the track's sample rate, the samples of lead-in the encoder puts before the first input
        // sample, and the samples handed to the encoder so far.
        int sampleRate = 0;
        qint64 primingSamples = 0;
        std::shared_ptr<std::atomic<qint64>> encodedSamples = std::make_shared<std::atomic<qint64>>(0);
    };

    static Result<Encoder> create(const QVariantMap& settings, MediaType mediaType);
};

} // namespace platform
