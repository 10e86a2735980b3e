#pragma once

#include "platform/core/HostTime.h"
#include "platform/core/MediaTime.h"
#include "platform/media/CaptureDevice.h"

#include <QHashFunctions>
#include <gst/gst.h>

namespace platform {

// One buffer of one connection as the sample callback sees it. It borrows the buffer and caps for the
// duration of the callback only. Presentation times are on the session's master clock, which is the
// monotonic host clock, so hostTime() is the presentation time at the host-time timescale.
class SampleBuffer {
public:
    SampleBuffer(GstBuffer* buffer, GstCaps* caps, HostTime hostTime, MediaType mediaType);

    MediaType mediaType() const { return m_mediaType; }
    MediaTime presentationTime() const;
    MediaTime hostTime() const;
    MediaTime duration() const;
    // Audio: the sample frames it holds; video: 1.
    qint64 sampleCount() const;

    GstBuffer* buffer() const { return m_buffer; }
    GstCaps* caps() const { return m_caps; }

    // Identity: equal when both show the same buffer object, whatever the contents.
    bool operator==(const SampleBuffer& other) const { return m_buffer == other.m_buffer; }

private:
    GstBuffer* m_buffer;
    GstCaps* m_caps;
    HostTime m_hostTime;
    MediaType m_mediaType;
};

// Hashes the buffer object's identity, so that samples can be kept in sets and as keys.
inline size_t qHash(const SampleBuffer& sample, size_t seed = 0)
{
    return ::qHash(reinterpret_cast<quintptr>(sample.buffer()), seed);
}

} // namespace platform
