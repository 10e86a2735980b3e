#pragma once

#include "foundation/GenericError.h"
#include "foundation/RecursiveLock.h"
#include "platform/core/HostClock.h"
#include "platform/core/HostTime.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"
#include "platform/core/Timebase.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The timeline of one recording: its start, pauses, resumes and stop at host times, and from them the
// state and the recording time (pauses excluded) at any host time.
//
// Callers hold syncLock around addEntry(), state() and isRunning(); start() runs before any reader can
// see the clock as started.
//
// Threads: the timebase factory runs inside start(), on its caller's thread; in this application
// every caller is on the main thread.
class RecordingClock {
public:
    enum class Action : quint8 { start = 0, pause = 1, resume = 2, stop = 3 };
    enum class State { notStarted = 0, running = 1, paused = 2, stopped = 3 };

    struct Entry {
        Action action;
        platform::HostTime hostTime;
        platform::MediaTime recordingTime;
    };

    struct Reading {
        State state;
        platform::MediaTime time; // at timescale 1,000,000,000
    };

    using TimebaseFactory =
        std::function<platform::Result<std::shared_ptr<platform::Timebase>>(const platform::HostClock&)>;

    explicit RecordingClock(const platform::HostClock& hostClock = platform::HostClock::system(),
                            TimebaseFactory makeTimebase = platform::Timebase::create);

    // Makes the timebase that reads zero at hostTime, a time already past. Fails when the timebase
    // cannot be made; the clock then still answers notStarted.
    platform::Status start(platform::HostTime hostTime);

    void addEntry(Action action, platform::HostTime hostTime);
    bool isRunning(platform::HostTime hostTime) const;
    Reading state(platform::HostTime hostTime) const;

    bool hasStopEntry() const { return m_hasStopEntry; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::shared_ptr<platform::Timebase>& masterTimebase() const { return m_masterTimebase; }
    platform::HostTime masterTimebaseAnchorTime() const { return m_masterTimebaseAnchorTime; }
    platform::MediaTime masterTimebaseOffset() const { return m_masterTimebaseOffset; }

    mutable RecursiveLock syncLock;
    platform::HostTime hostTimeAtStart;
    std::optional<platform::MediaTime> prevFrameStartTime;

private:
    // The last entry whose host time lies strictly before hostTime.
    const Entry* lastEntryBefore(platform::HostTime hostTime) const;

    const platform::HostClock& m_hostClock;
    const TimebaseFactory m_makeTimebase;
    bool m_hasStopEntry = false;
    std::vector<Entry> m_entries;
    std::shared_ptr<platform::Timebase> m_masterTimebase;
    platform::HostTime m_masterTimebaseAnchorTime;
    platform::MediaTime m_masterTimebaseOffset = platform::MediaTime::invalid();
};
