#pragma once

#include "foundation/GenericError.h"
#include "foundation/RecursiveLock.h"
#include "platform/core/HostClock.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"
#include "platform/core/Timebase.h"

#include <memory>
#include <optional>
#include <vector>

// The timeline of one recording: its start, pauses, resumes and stop at host times, and from them the
// state and the recording time (pauses excluded) at any host time.
//
// Callers hold syncLock around addEntry(), state() and isRunning(); start() runs before any reader can
// see the clock as started. In this application every caller is on the main thread.
class RecordingClock {
public:
    enum class Action : quint8 { start = 0, pause = 1, resume = 2, stop = 3 };
    enum class State { notStarted = 0, running = 1, paused = 2, stopped = 3 };

    struct Entry {
        Action action;
        quint64 hostTime;
        platform::MediaTime recordingTime;
    };

    struct Reading {
        State state;
        platform::MediaTime time; // at timescale 1,000,000,000
    };

    explicit RecordingClock(const platform::HostClock& hostClock = platform::HostClock::system());

    // Makes the timebase that reads zero at hostTime, a time already past. Fails when the timebase
    // cannot be made; the clock then still answers notStarted.
    platform::Status start(quint64 hostTime);

    void addEntry(Action action, quint64 hostTime);
    bool isRunning(quint64 hostTime) const;
    Reading state(quint64 hostTime) const;

    bool hasStopEntry() const { return m_hasStopEntry; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::shared_ptr<platform::Timebase>& masterTimebase() const { return m_masterTimebase; }
    quint64 masterTimebaseAnchorTime() const { return m_masterTimebaseAnchorTime; }
    platform::MediaTime masterTimebaseOffset() const { return m_masterTimebaseOffset; }

    mutable RecursiveLock syncLock;
    quint64 hostTimeAtStart = 0;
    std::optional<platform::MediaTime> prevFrameStartTime;

private:
    platform::MediaTime hostDuration(quint64 from, quint64 to) const;
    // The last entry whose host time lies strictly before hostTime.
    const Entry* lastEntryBefore(quint64 hostTime) const;

    const platform::HostClock& m_hostClock;
    bool m_hasStopEntry = false;
    std::vector<Entry> m_entries;
    std::shared_ptr<platform::Timebase> m_masterTimebase;
    quint64 m_masterTimebaseAnchorTime = 0;
    platform::MediaTime m_masterTimebaseOffset = platform::MediaTime::invalid();
};
