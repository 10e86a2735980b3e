#pragma once

#include "platform/core/HostTime.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// The shared timing of the recordings of one movie-file output: for each recording, the host time
// where it starts, its pauses and resumes, and where it stops; and, to decide when a buffer's fate is
// final, a watermark per branch (connection).
//
// A command issued from a branch's sample callback takes effect at that sample's time, which lies
// after the branch's watermark. Every time at or before the horizon (the lowest watermark of the
// branches that deliver) is therefore decided for good, and a gate may release what lies there. A
// branch that has not delivered for StaleBranchInterval stops holding the others up.
//
// Thread-safe: commands come from streaming threads (inside the sample callback) or the main thread,
// watermarks and queries from each branch's streaming thread.
class RecordingTimeline {
public:
    static constexpr HostTime Infinity = HostTime::max();
    static constexpr std::chrono::nanoseconds StaleBranchInterval = std::chrono::seconds(1);

    // A stretch of host time that a recording keeps, and where it lands in the recording.
    struct KeptSpan {
        int recording = 0;
        HostTime begin;
        HostTime end = Infinity;
        std::chrono::nanoseconds outputBegin{0};
    };

    int addBranch();
    void removeBranch(int branch);
    // The branch has handed its sample at hostTime to the callback; gives the horizon.
    HostTime noteSample(int branch, HostTime hostTime);
    HostTime horizon() const;

    // Each gives the host time at which the command takes effect (never before a decided time), or
    // nothing when the command does not fit the recording's state.
    std::optional<HostTime> start(int recording, HostTime hostTime);
    std::optional<HostTime> pause(HostTime hostTime);
    std::optional<HostTime> resume(HostTime hostTime);
    std::optional<HostTime> stop(HostTime hostTime);

    bool isRecording() const;
    bool isPaused() const;
    int currentRecording() const;
    // The stop time of a recording; Infinity while it has none or is not known yet.
    HostTime stopTime(int recording) const;
    // The host time recorded so far in the current recording, up to hostTime.
    std::chrono::nanoseconds recordedDuration(HostTime hostTime) const;

    // The parts of [begin, end) that some recording keeps, in order.
    std::vector<KeptSpan> keptSpans(HostTime begin, HostTime end) const;

private:
    enum class BoundaryKind { Pause, Resume };
    std::optional<HostTime> addBoundary(HostTime hostTime, BoundaryKind kind);

    struct Recording {
        int number = 0;
        std::vector<HostTime> boundaries; // start, pause, resume, pause ... ; even count while paused
        HostTime stop = Infinity;
    };

    HostTime horizonLocked() const;
    HostTime effectiveTime(HostTime hostTime) const;
    Recording* current();
    const Recording* current() const;
    static std::vector<KeptSpan> spansOf(const Recording& recording, HostTime begin, HostTime end);

    mutable std::mutex m_mutex;
    std::map<int, std::optional<HostTime>> m_watermarks;
    int m_nextBranch = 0;
    mutable HostTime m_decided = HostTime::min();
    HostTime m_lastCommand = HostTime::min();
    std::vector<Recording> m_recordings;
};

} // namespace platform
