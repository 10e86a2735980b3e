#include "platform/media/RecordingTimeline.h"

#include <algorithm>

namespace platform {

namespace {
constexpr size_t KeptRecordings = 4;
}

int RecordingTimeline::addBranch()
{
    const std::lock_guard lock(m_mutex);
    const int branch = m_nextBranch++;
    m_watermarks.emplace(branch, std::nullopt);
    return branch;
}

void RecordingTimeline::removeBranch(int branch)
{
    const std::lock_guard lock(m_mutex);
    m_watermarks.erase(branch);
}

qint64 RecordingTimeline::noteSample(int branch, qint64 hostTime)
{
    const std::lock_guard lock(m_mutex);
    auto found = m_watermarks.find(branch);
    if (found != m_watermarks.end())
        found->second = std::max(found->second.value_or(hostTime), hostTime);
    return horizonLocked();
}

qint64 RecordingTimeline::horizon() const
{
    const std::lock_guard lock(m_mutex);
    return horizonLocked();
}

qint64 RecordingTimeline::horizonLocked() const
{
    qint64 newest = std::numeric_limits<qint64>::min();
    for (const auto& [branch, watermark] : m_watermarks)
        if (watermark)
            newest = std::max(newest, *watermark);
    if (newest == std::numeric_limits<qint64>::min())
        return m_decided;
    qint64 lowest = newest;
    for (const auto& [branch, watermark] : m_watermarks)
        if (watermark && *watermark >= newest - StaleBranchInterval)
            lowest = std::min(lowest, *watermark);
    m_decided = std::max(m_decided, lowest);
    return m_decided;
}

qint64 RecordingTimeline::effectiveTime(qint64 hostTime) const
{
    // Never rewrite a decided past, never reorder commands.
    return std::max({hostTime, m_decided + 1, m_lastCommand});
}

RecordingTimeline::Recording* RecordingTimeline::current()
{
    return m_recordings.empty() ? nullptr : &m_recordings.back();
}

const RecordingTimeline::Recording* RecordingTimeline::current() const
{
    return m_recordings.empty() ? nullptr : &m_recordings.back();
}

std::optional<qint64> RecordingTimeline::start(int recording, qint64 hostTime)
{
    const std::lock_guard lock(m_mutex);
    if (const Recording* last = current(); last && last->stop == Infinity)
        return std::nullopt;
    horizonLocked();
    const qint64 time = effectiveTime(hostTime);
    m_recordings.push_back(Recording{recording, {time}, Infinity});
    if (m_recordings.size() > KeptRecordings)
        m_recordings.erase(m_recordings.begin());
    m_lastCommand = time;
    return time;
}

std::optional<qint64> RecordingTimeline::pause(qint64 hostTime)
{
    return addBoundary(hostTime, BoundaryKind::Pause);
}

std::optional<qint64> RecordingTimeline::resume(qint64 hostTime)
{
    return addBoundary(hostTime, BoundaryKind::Resume);
}

// Boundaries alternate: an odd count means the recording is running, so only a pause may come next.
std::optional<qint64> RecordingTimeline::addBoundary(qint64 hostTime, BoundaryKind kind)
{
    const std::lock_guard lock(m_mutex);
    Recording* recording = current();
    const size_t runningParity = kind == BoundaryKind::Pause ? 1 : 0;
    if (!recording || recording->stop != Infinity || recording->boundaries.size() % 2 != runningParity)
        return std::nullopt;
    horizonLocked();
    const qint64 time = effectiveTime(hostTime);
    recording->boundaries.push_back(time);
    m_lastCommand = time;
    return time;
}

std::optional<qint64> RecordingTimeline::stop(qint64 hostTime)
{
    const std::lock_guard lock(m_mutex);
    Recording* recording = current();
    if (!recording || recording->stop != Infinity)
        return std::nullopt;
    horizonLocked();
    const qint64 time = effectiveTime(hostTime);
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

int RecordingTimeline::currentRecording() const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    return recording ? recording->number : -1;
}

qint64 RecordingTimeline::stopTime(int recording) const
{
    const std::lock_guard lock(m_mutex);
    for (const Recording& candidate : m_recordings)
        if (candidate.number == recording)
            return candidate.stop;
    return Infinity;
}

qint64 RecordingTimeline::recordedDuration(qint64 hostTime) const
{
    const std::lock_guard lock(m_mutex);
    const Recording* recording = current();
    if (!recording)
        return 0;
    qint64 total = 0;
    for (const KeptSpan& span : spansOf(*recording, recording->boundaries.front(), hostTime))
        total += span.end - span.begin;
    return total;
}

std::vector<RecordingTimeline::KeptSpan> RecordingTimeline::keptSpans(qint64 begin, qint64 end) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<KeptSpan> spans;
    for (const Recording& recording : m_recordings)
        for (const KeptSpan& span : spansOf(recording, begin, end))
            spans.push_back(span);
    return spans;
}

std::vector<RecordingTimeline::KeptSpan> RecordingTimeline::spansOf(const Recording& recording, qint64 begin,
                                                                    qint64 end)
{
    std::vector<KeptSpan> spans;
    qint64 output = 0;
    const auto& bounds = recording.boundaries;
    for (size_t index = 0; index < bounds.size(); index += 2) {
        const qint64 spanBegin = bounds[index];
        const qint64 spanEnd =
            std::min(index + 1 < bounds.size() ? bounds[index + 1] : Infinity, recording.stop);
        if (spanBegin >= spanEnd)
            break;
        const qint64 clippedBegin = std::max(spanBegin, begin);
        const qint64 clippedEnd = std::min(spanEnd, end);
        if (clippedBegin < clippedEnd)
            spans.push_back(
                {recording.number, clippedBegin, clippedEnd, output + (clippedBegin - spanBegin)});
        if (spanEnd == Infinity)
            break;
        output += spanEnd - spanBegin;
    }
    return spans;
}

} // namespace platform
