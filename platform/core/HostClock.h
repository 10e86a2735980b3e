#pragma once

#include "platform/core/HostTime.h"

namespace platform {

// The clock that host times count. system() is CLOCK_MONOTONIC, the clock GStreamer's system clock also
// reads, so a sample's host time and now() compare directly. Tests hand other clocks to the code under
// test. now() may be called from any thread.
class HostClock {
public:
    virtual ~HostClock() = default;

    virtual HostTime now() const = 0;

    static const HostClock& system();
};

class MonotonicHostClock final : public HostClock {
public:
    HostTime now() const override;
};

} // namespace platform
