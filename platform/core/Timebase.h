#pragma once

#include "platform/core/HostClock.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"

#include <memory>
#include <mutex>

namespace platform {

// A clock that runs at a rate against a master host clock: its time is the anchor time plus the master
// time elapsed since the master anchor, times the rate. Safe to use from any thread.
class Timebase {
public:
    // Never fails on this platform; the result keeps callers ready for a platform where it can.
    static Result<std::shared_ptr<Timebase>> create(const HostClock& master);

    const HostClock& master() const { return m_master; }
    double rate() const;

    void setRateAndAnchorTime(double rate, const MediaTime& timebaseTime, const MediaTime& masterTime);

    MediaTime time() const;
    MediaTime timeAtMasterTime(const MediaTime& masterTime) const;
    MediaTime masterTimeNow() const;

    explicit Timebase(const HostClock& master);

private:
    const HostClock& m_master;
    mutable std::mutex m_mutex;
    double m_rate = 0.0;
    MediaTime m_anchorTime = MediaTime::zero();
    MediaTime m_masterAnchorTime = MediaTime::zero();
};

} // namespace platform
