#pragma once

#include <QtGlobal>

namespace platform {

// The clock that host times count: an unsigned tick count and the number of ticks per second.
// system() is CLOCK_MONOTONIC in nanoseconds, the clock GStreamer's system clock also reads, so a
// sample's host time and now() compare directly. Tests hand other clocks to the code under test.
class HostClock {
public:
    virtual ~HostClock() = default;

    virtual quint64 now() const = 0;
    virtual qint32 timescale() const = 0;

    static const HostClock& system();
};

class MonotonicHostClock final : public HostClock {
public:
    quint64 now() const override;
    qint32 timescale() const override { return 1'000'000'000; }
};

} // namespace platform
