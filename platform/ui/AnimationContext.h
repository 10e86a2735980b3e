#pragma once

#include <chrono>

namespace platform {

// The factor every animation of the controls multiplies its duration by: 1 unless the environment
// variable QMO_ANIMATION_DURATION_SCALE gives another at start; 0 turns the animations off, so that
// what would fade happens at once (the tests run so, and wait for no fade).
//
// Threads: main thread only.
class AnimationContext {
public:
    static double durationScale();
    static void setDurationScale(double scale);
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
};

} // namespace platform
