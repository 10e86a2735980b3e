/*
 * Maps master clock time to its own time from a rate and a pair of anchor times. The three change
 * together under one mutex, so a reader never combines a new rate with an old anchor. The master
 * is held by reference and must outlive the timebase.
 */
#include "platform/core/Timebase.h"

#include <cmath>

namespace platform {

Timebase::Timebase(const HostClock& master)
    : m_master(master)
{}

Result<std::shared_ptr<Timebase>> Timebase::create(const HostClock& master)
{
    return std::make_shared<Timebase>(master);
}

double Timebase::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

void Timebase::setRateAndAnchorTime(double rate, const MediaTime& timebaseTime, const MediaTime& masterTime)
{
    std::lock_guard lock(m_mutex);
    m_rate = rate;
    m_anchorTime = timebaseTime;
    m_masterAnchorTime = masterTime;
}

MediaTime Timebase::masterTimeNow() const
{
    return m_master.now().mediaTime();
}

MediaTime Timebase::time() const
{
    return timeAtMasterTime(masterTimeNow());
}

MediaTime Timebase::timeAtMasterTime(const MediaTime& masterTime) const
{
    std::lock_guard lock(m_mutex);
    const MediaTime elapsed = masterTime - m_masterAnchorTime;
    if (m_rate == 1.0)
        return m_anchorTime + elapsed;
    if (!elapsed.isNumeric())
        return elapsed;
    // The timescale is kept and the value rounded: 901/600 at rate 0.5 becomes 451/600. At rate 0
    // the time stays at the anchor.
    const MediaTime scaled(qint64(std::llround(double(elapsed.value) * m_rate)), elapsed.timescale);
    return m_anchorTime + scaled;
}

} // namespace platform
