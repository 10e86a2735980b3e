#pragma once

#include "platform/core/HostClock.h"

#include <atomic>

// A host clock that stands still until the test moves it, at any tick rate.
class ManualHostClock final : public platform::HostClock {
public:
    explicit ManualHostClock(qint32 ticksPerSecond, quint64 start = 1000)
        : m_timescale(ticksPerSecond)
        , m_now(start)
    {}

    quint64 now() const override { return m_now; }
    qint32 timescale() const override { return m_timescale; }

    void setNow(quint64 ticks) { m_now = ticks; }
    void advance(quint64 ticks) { m_now += ticks; }
    quint64 secondsFromNow(double seconds) const { return m_now + quint64(seconds * m_timescale); }

private:
    const qint32 m_timescale;
    std::atomic<quint64> m_now;
};
