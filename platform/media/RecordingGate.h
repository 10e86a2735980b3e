#pragma once

#include "platform/media/GstRef.h"
#include "platform/media/RecordingTimeline.h"

#include <functional>
#include <gst/gst.h>
#include <memory>

namespace platform {

// A GStreamer element that stands at the end of one connection's branch and lets through what the
// recordings of a RecordingTimeline keep: it hands every buffer to the sample handler, holds it until
// its fate is decided, then drops it or writes the kept part to the request pad "src_<n>" of
// recording n. Audio is cut at the exact sample and re-stamped by sample count; video frames are kept
// when they begin inside a kept span. Each recording's pad starts at time 0 and gets EOS once the
// recording's stop is passed, or when the finish event arrives (a watchdog for a silent branch).
//
// Threads: the sample handler and all pushing run on the branch's streaming thread; pads are
// requested and released from any thread.
class RecordingGate {
public:
    // Streaming thread: the buffer, its caps and its presentation time on the host clock.
    using SampleHandler = std::function<void(GstBuffer* buffer, GstCaps* caps, HostTime hostTime)>;

    // A new gate registered as a branch of timeline.
    static ElementRef create(std::shared_ptr<RecordingTimeline> timeline, SampleHandler handler,
                             const char* name = nullptr);

    // A serialized event that makes the gate finish recording n with what it holds.
    static EventRef newFinishEvent(int recording);
};

} // namespace platform
