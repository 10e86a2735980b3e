/*
 * Small chunks are copied one after another into a single buffer, which goes to the handoff once
 * it holds the minimum number of frames. Between calls fewer frames than that are waiting, so the
 * stream's end needs handOnGathered() to release the rest, or clear() to discard them.
 */
#include "platform/media/AudioChunkGatherer.h"

namespace platform {

AudioChunkGatherer::AudioChunkGatherer(gsize bytesPerFrame, int rate, gsize minimumFrames)
    : m_bytesPerFrame(bytesPerFrame)
    , m_rate(rate)
    , m_minimumFrames(minimumFrames)
{}

void AudioChunkGatherer::add(const guint8* data, gsize frames, GstClockTime startTime, bool discontinuous,
                             const Handoff& handoff)
{
    if (frames == 0)
        return;
    // Room for twice the minimum, so that whatever follows a hand-on fits unless it goes on by itself.
    const gsize capacity = 2 * m_minimumFrames;
    // With a minimum of 480 the capacity is 960. With 300 frames waiting, a chunk of 600 joins
    // them and 900 go on together, while a chunk of 700 would make 1000, so the 300 go on short
    // and the 700 follow by themselves.
    if (m_gathered && (discontinuous || m_gatheredFrames + frames > capacity))
        handOnGathered(handoff);
    const gsize bytes = frames * m_bytesPerFrame;
    if (!m_gathered && frames >= m_minimumFrames) {
        BufferRef buffer = copied(data, bytes);
        GST_BUFFER_PTS(buffer.get()) = startTime;
        GST_BUFFER_DURATION(buffer.get()) = gst_util_uint64_scale_int(frames, GST_SECOND, m_rate);
        if (discontinuous)
            GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT);
        handoff(std::move(buffer));
        return;
    }
    if (!m_gathered) {
        m_gathered = BufferRef::adopt(gst_buffer_new_allocate(nullptr, capacity * m_bytesPerFrame, nullptr));
        m_gatheredFrames = 0;
        // Later chunks' start times are not looked at; only a discontinuous chunk restarts the
        // timing.
        m_gatheredStart = startTime;
        m_gatheredDiscontinuous = discontinuous;
    }
    gst_buffer_fill(m_gathered.get(), m_gatheredFrames * m_bytesPerFrame, data, bytes);
    m_gatheredFrames += frames;
    if (m_gatheredFrames >= m_minimumFrames)
        handOnGathered(handoff);
}

void AudioChunkGatherer::clear()
{
    m_gathered.reset();
    m_gatheredFrames = 0;
}

void AudioChunkGatherer::handOnGathered(const Handoff& handoff)
{
    if (!m_gathered)
        return;
    BufferRef buffer = std::move(m_gathered);
    // The buffer was allocated at full capacity, so it is cut to the frames filled in; otherwise
    // unwritten bytes would be played as sound.
    gst_buffer_set_size(buffer.get(), gssize(m_gatheredFrames * m_bytesPerFrame));
    GST_BUFFER_PTS(buffer.get()) = m_gatheredStart;
    GST_BUFFER_DURATION(buffer.get()) = gst_util_uint64_scale_int(m_gatheredFrames, GST_SECOND, m_rate);
    if (m_gatheredDiscontinuous)
        GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT);
    m_gatheredFrames = 0;
    handoff(std::move(buffer));
}

BufferRef AudioChunkGatherer::copied(const guint8* data, gsize bytes)
{
    return BufferRef::adopt(gst_buffer_new_memdup(data, bytes));
}

} // namespace platform
