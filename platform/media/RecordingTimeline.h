#pragma once

#include <QtGlobal>
#include <limits>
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
    static constexpr qint64 Infinity = std::numeric_limits<qint64>::max();
    static constexpr qint64 StaleBranchInterval = 1'000'000'000;

    // A stretch of host time that a recording keeps, and where it lands in the recording.
    struct KeptSpan {
        int recording = 0;
        qint64 begin = 0;
        qint64 end = Infinity;
        qint64 outputBegin = 0;
    };

    int addBranch();
    void removeBranch(int branch);
    // The branch has handed its sample at hostTime to the callback; gives the horizon.
    qint64 noteSample(int branch, qint64 hostTime);
    qint64 horizon() const;

    // Each gives the host time at which the command takes effect (never before a decided time), or
    // nothing when the command does not fit the recording's state.
    std::optional<qint64> start(int recording, qint64 hostTime);
    std::optional<qint64> pause(qint64 hostTime);
    std::optional<qint64> resume(qint64 hostTime);
    std::optional<qint64> stop(qint64 hostTime);

    bool isRecording() const;
    bool isPaused() const;
    int currentRecording() const;
    // The stop time of a recording; Infinity while it has none or is not known yet.
    qint64 stopTime(int recording) const;
    // The host time recorded so far in the current recording, up to hostTime.
    qint64 recordedDuration(qint64 hostTime) const;

    // The parts of [begin, end) that some recording keeps, in order.
    std::vector<KeptSpan> keptSpans(qint64 begin, qint64 end) const;

private:
    enum class BoundaryKind { Pause, Resume };
    std::optional<qint64> addBoundary(qint64 hostTime, BoundaryKind kind);

    struct Recording {
        int number = 0;
        std::vector<qint64> boundaries; // start, pause, resume, pause ... ; even count while paused
        qint64 stop = Infinity;
    };

    qint64 horizonLocked() const;
    qint64 effectiveTime(qint64 hostTime) const;
    Recording* current();
    const Recording* current() const;
    static std::vector<KeptSpan> spansOf(const Recording& recording, qint64 begin, qint64 end);

    mutable std::mutex m_mutex;
    std::map<int, std::optional<qint64>> m_watermarks;
    int m_nextBranch = 0;
    mutable qint64 m_decided = std::numeric_limits<qint64>::min();
    qint64 m_lastCommand = std::numeric_limits<qint64>::min();
    std::vector<Recording> m_recordings;
};

} // namespace platform
