#pragma once

#include "platform/media/GstRef.h"

#include <functional>
#include <gst/gst.h>

namespace platform {

// Gathers a sound stream's chunks of interleaved frames into buffers of at least a minimum number of
// frames, so that a source the server hands on in small blocks wakes the pipeline once per such buffer
// rather than once per block. Each sample is copied once. A buffer starts at its first chunk's time and
// lasts its frames; a discontinuous chunk first hands on what was gathered and begins a new buffer
// marked DISCONT, and a chunk as long as the minimum on its own goes on as it is.
//
// Threads: not shared; one thread at a time.
class AudioChunkGatherer {
public:
    using Handoff = std::function<void(BufferRef buffer)>;

    AudioChunkGatherer(gsize bytesPerFrame, int rate, gsize minimumFrames);

    // Adds frames that begin at startTime (running time); the buffers that are complete go to handoff.
    void add(const guint8* data, gsize frames, GstClockTime startTime, bool discontinuous,
             const Handoff& handoff);
    // Hands on what was gathered, if anything, however short (the stream ends).
    void handOnGathered(const Handoff& handoff);
    // Forgets what was gathered.
    void clear();

private:
    static BufferRef copied(const guint8* data, gsize bytes);

    gsize m_bytesPerFrame;
    int m_rate;
    gsize m_minimumFrames;
    BufferRef m_gathered;
    gsize m_gatheredFrames = 0;
    GstClockTime m_gatheredStart = 0;
    bool m_gatheredDiscontinuous = false;
};

} // namespace platform
