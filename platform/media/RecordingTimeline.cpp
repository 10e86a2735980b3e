/*
 * Decides which stretches of host time each recording keeps, from the start, pause, resume and
 * stop commands and from how far the branches have come. Branches report sample times through
 * noteSample(), which gives the horizon: the time up to which decisions are final. Commands are
 * moved to after that horizon and stored as boundaries, and keptSpans() cuts an interval against
 * those boundaries. All of this shares one mutex, which is not recursive, so horizonLocked(),
 * effectiveTime() and current() expect the caller to hold it.
 */
#include "platform/media/RecordingTimeline.h"

#include <algorithm>

namespace platform {

namespace {
// Finished recordings stay known for a while, so that a lagging branch can still look up their
// spans and stop. Once one is dropped, stopTime() gives Infinity for it.
constexpr size_t KeptRecordings = 4;
}

int RecordingTimeline::addBranch()
{
    const std::lock_guard lock(m_mutex);
    const int branch = m_nextBranch++;
    // Without a watermark the branch is ignored by the horizon until its first sample.
    m_watermarks.emplace(branch, std::nullopt);
    return branch;
}

void RecordingTimeline::removeBranch(int branch)
{
    const std::lock_guard lock(m_mutex);
    m_watermarks.erase(branch);
}

HostTime RecordingTimeline::noteSample(int branch, HostTime hostTime)
{
    const std::lock_guard lock(m_mutex);
    auto found = m_watermarks.find(branch);
    // A watermark moves forward only. A branch that has been removed is not added again but still
    // gets the horizon.
    if (found != m_watermarks.end())
        found->second = std::max(found->second.value_or(hostTime), hostTime);
    return horizonLocked();
}

HostTime RecordingTimeline::horizon() const
{
    const std::lock_guard lock(m_mutex);
    return horizonLocked();
}

// The horizon is the lowest watermark among the branches within StaleBranchInterval of the newest.
// With two such branches at 500 and 480 ms it is 480 ms; a branch further behind is left out, so
// one that has stalled does not hold up the rest.
HostTime RecordingTimeline::horizonLocked() const
{
    HostTime newest = HostTime::min();
    for (const auto& [branch, watermark] : m_watermarks)
        if (watermark)
            newest = std::max(newest, *watermark);
    if (newest == HostTime::min())
        return m_decided;
    HostTime lowest = newest;
    for (const auto& [branch, watermark] : m_watermarks)
        if (watermark && *watermark >= newest - StaleBranchInterval)
            lowest = std::min(lowest, *watermark);
    // Keeps the horizon from going back when a new or stale branch reports an earlier time, since
    // buffers up to m_decided may already have been released.
    m_decided = std::max(m_decided, lowest);
    return m_decided;
}

// With m_decided at 500 ms, a command for 480 ms takes effect at 500 ms plus 1 ns. A second one
// for 490 ms then gets that same instant, because equal times are allowed. Callers run
// horizonLocked() first so that m_decided is current.
HostTime RecordingTimeline::effectiveTime(HostTime hostTime) const
{
    // Never rewrite a decided past, never reorder commands.
    return std::max({hostTime, m_decided + std::chrono::nanoseconds(1), m_lastCommand});
}

RecordingTimeline::Recording* RecordingTimeline::current()
{
    return m_recordings.empty() ? nullptr : &m_recordings.back();
}

const RecordingTimeline::Recording* RecordingTimeline::current() const
{
    return m_recordings.empty() ? nullptr : &m_recordings.back();
}

// Refused while another recording is still open, so recordings do not overlap. The time returned
// is the one that took effect, which may be later than the one asked for.
std::optional<HostTime> RecordingTimeline::start(int recording, HostTime hostTime)
{
    const std::lock_guard lock(m_mutex);
    if (const Recording* last = current(); last && last->stop == Infinity)
        return std::nullopt;
    horizonLocked();
    const HostTime time = effectiveTime(hostTime);
    // The start is the first boundary, so the list is not empty for any recording.
    m_recordings.push_back(Recording{recording, {time}, Infinity});
    if (m_recordings.size() > KeptRecordings)
        m_recordings.erase(m_recordings.begin());
    m_lastCommand = time;
    return time;
}

std::optional<HostTime> RecordingTimeline::pause(HostTime hostTime)
{
    return addBoundary(hostTime, BoundaryKind::Pause);
}

std::optional<HostTime> RecordingTimeline::resume(HostTime hostTime)
{
    return addBoundary(hostTime, BoundaryKind::Resume);
}

// Boundaries alternate: an odd count means the recording is running, so only a pause may come next.
std::optional<HostTime> RecordingTimeline::addBoundary(HostTime hostTime, BoundaryKind kind)
{
    const std::lock_guard lock(m_mutex);
    Recording* recording = current();
    const size_t runningParity = kind == BoundaryKind::Pause ? 1 : 0;
    if (!recording || recording->stop != Infinity || recording->boundaries.size() % 2 != runningParity)
        return std::nullopt;
    horizonLocked();
    const HostTime time = effectiveTime(hostTime);
    recording->boundaries.push_back(time);
    m_lastCommand = time;
    return time;
}

// Works while paused too: the boundaries stay as they are, and spansOf() limits each span to the
// stop.
std::optional<HostTime> RecordingTimeline::stop(HostTime hostTime)
{
    const std::lock_guard lock(m_mutex);
    Recording* recording = current();
    if (!recording || recording->stop != Infinity)
        return std::nullopt;
    horizonLocked();
    const HostTime time = effectiveTime(hostTime);
    recording->stop = time;
    m_lastCommand = time;
    return time;
}

bool RecordingTimeline::isRecording() const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    return recording && recording->stop == Infinity;
}

bool RecordingTimeline::isPaused() const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    return recording && recording->stop == Infinity && recording->boundaries.size() % 2 == 0;
}

// Still gives the last recording's number after it has stopped; -1 means none was started.
int RecordingTimeline::currentRecording() const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    return recording ? recording->number : -1;
}

HostTime RecordingTimeline::stopTime(int recording) const
{
    const std::lock_guard lock(m_mutex);
    for (const Recording& candidate : m_recordings)
        if (candidate.number == recording)
            return candidate.stop;
    // The same answer as for a recording still running, so callers cannot tell an unknown number
    // from an open one.
    return Infinity;
}

std::chrono::nanoseconds RecordingTimeline::recordedDuration(HostTime hostTime) const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    if (!recording)
        return {};
    std::chrono::nanoseconds total{0};
    // Paused time does not count, and after the stop the result no longer grows.
    for (const KeptSpan& span : spansOf(*recording, recording->boundaries.front(), hostTime))
        total += span.end - span.begin;
    return total;
}

std::vector<RecordingTimeline::KeptSpan> RecordingTimeline::keptSpans(HostTime begin, HostTime end) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<KeptSpan> spans;
    for (const Recording& recording : m_recordings)
        for (const KeptSpan& span : spansOf(recording, begin, end))
            spans.push_back(span);
    return spans;
}

// Walks the boundaries in pairs, from running to paused. With boundaries at 0, 100 and 150 ms and
// a stop at 300 ms, the interval 140 to 200 ms gives one span from 150 to 200 ms whose output
// begins at 100 ms, because the 50 ms pause is left out.
std::vector<RecordingTimeline::KeptSpan> RecordingTimeline::spansOf(const Recording& recording,
                                                                    HostTime begin, HostTime end)
{
    std::vector<KeptSpan> spans;
    std::chrono::nanoseconds output{0};
    const auto& bounds = recording.boundaries;
    for (size_t index = 0; index < bounds.size(); index += 2) {
        const HostTime spanBegin = bounds[index];
        const HostTime spanEnd =
            std::min(index + 1 < bounds.size() ? bounds[index + 1] : Infinity, recording.stop);
        // A pause and a resume at one instant leave an empty span; the spans after it still count.
        if (spanBegin >= spanEnd)
            continue;
        const HostTime clippedBegin = std::max(spanBegin, begin);
        const HostTime clippedEnd = std::min(spanEnd, end);
        if (clippedBegin < clippedEnd)
            spans.push_back(
                {recording.number, clippedBegin, clippedEnd, output + (clippedBegin - spanBegin)});
        // An open span is the last one, and its length cannot be added to the output time.
        if (spanEnd == Infinity)
            break;
        // Adds the whole span, not the clipped part, so output times do not depend on the interval
        // asked for.
        output += spanEnd - spanBegin;
    }
    return spans;
}

} // namespace platform
