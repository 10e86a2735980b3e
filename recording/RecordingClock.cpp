/*
 * Keeps a list of timeline entries, each with the recording time reached at its host time, and
 * works out a reading from the last entry before the asked time. start() makes the timebase but
 * adds no entry, so the clock answers notStarted until addEntry() has been called too. Because
 * each entry stores its recording time, a reading needs one entry and not a sum over the list.
 */
#include "recording/RecordingClock.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

#include <algorithm>

using platform::HostTime;
using platform::MediaTime;

namespace {

MediaTime zeroTime()
{
    return MediaTime(0, HostTime::Timescale);
}

GenericError timebaseCreationError(qint64 status)
{
    GenericError error = GenericError::functionFailed(
        QStringLiteral("com.apple.coremedia"), QStringLiteral("CMTimebaseCreateWithMasterClock"), status);
    error.setErrorDescription(platform::localized("The master timebase could not be created."));
    error.setFailureReason(platform::format(
        "The function 'CMTimebaseCreateWithMasterClock' failed with error code %ld.", status));
    return error;
}

} // namespace

RecordingClock::RecordingClock(const platform::HostClock& hostClock, TimebaseFactory makeTimebase)
    : m_hostClock(hostClock)
    , m_makeTimebase(std::move(makeTimebase))
{}

platform::Status RecordingClock::start(HostTime hostTime)
{
    auto created = m_makeTimebase(m_hostClock);
    // Returns before any member is set, so a failed first start leaves the timebase null, which
    // the readers test.
    if (!created.ok())
        return timebaseCreationError(created.error().code()).toError();
    m_masterTimebaseAnchorTime = hostTime;
    m_masterTimebase = std::move(created).value();
    // How far hostTime already lies in the past: with hostTime at 100 s and now at 100.2 s, the
    // offset is 0.2 s.
    m_masterTimebaseOffset = HostTime::mediaTime(m_hostClock.now() - hostTime);
    m_masterTimebase->setRateAndAnchorTime(1.0, MediaTime::zero(), hostTime.mediaTime());
    return {};
}

void RecordingClock::addEntry(Action action, HostTime hostTime)
{
    MediaTime recordingTime = zeroTime();
    if (action != Action::start && !m_entries.empty()) {
        const Entry& last = m_entries.back();
        // Time grows only after a start or resume. Start at 10 s, pause at 14 s, resume at 20 s
        // and stop at 25 s store 0, 4, 4 and 9 s.
        switch (last.action) {
        case Action::start:
        case Action::resume:
            recordingTime = last.recordingTime + HostTime::mediaTime(hostTime - last.hostTime);
            break;
        case Action::pause:
            recordingTime = last.recordingTime;
            break;
        case Action::stop:
            break;
        }
    }
    m_entries.push_back({action, hostTime, recordingTime});
    if (action == Action::stop)
        m_hasStopEntry = true;
}

const RecordingClock::Entry* RecordingClock::lastEntryBefore(HostTime hostTime) const
{
    // Searches from the newest entry back, so of entries with equal host times the one added last
    // wins. The pointer leads into m_entries and is good only until the next addEntry().
    const auto after = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                    [&](const Entry& entry) { return entry.hostTime < hostTime; });
    return after == m_entries.rend() ? nullptr : &*after;
}

bool RecordingClock::isRunning(HostTime hostTime) const
{
    if (!m_masterTimebase || m_entries.empty() || hostTime < m_entries.front().hostTime)
        return false;
    const Entry* last = lastEntryBefore(hostTime);
    return last && (last->action == Action::start || last->action == Action::resume);
}

RecordingClock::Reading RecordingClock::state(HostTime hostTime) const
{
    if (!m_masterTimebase || m_entries.empty())
        return {State::notStarted, zeroTime()};
    // Once stopped, later times are held at the last entry, so the reading stops growing: start at
    // 10 s, stop at 25 s, asked at 40 s, gives 15 s.
    HostTime evaluationTime = hostTime;
    if (hostTime < m_entries.front().hostTime)
        evaluationTime = m_entries.front().hostTime;
    else if (m_hasStopEntry)
        evaluationTime = std::min(hostTime, m_entries.back().hostTime);

    // The comparison is strict, so asking at the first entry's own host time still finds nothing.
    const Entry* last = lastEntryBefore(evaluationTime);
    if (!last)
        return {State::notStarted, zeroTime()};

    Reading reading{State::notStarted, zeroTime()};
    switch (last->action) {
    case Action::start:
    case Action::resume:
        reading = {State::running,
                   last->recordingTime + HostTime::mediaTime(evaluationTime - last->hostTime)};
        break;
    case Action::pause:
        reading = {State::paused, last->recordingTime};
        break;
    case Action::stop:
        reading = {State::stopped, last->recordingTime};
        break;
    }
    reading.time =
        reading.time.convertScale(HostTime::Timescale, platform::RoundingMethod::RoundHalfAwayFromZero);
    return reading;
}
