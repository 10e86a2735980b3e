#pragma once

#include "platform/core/HostTime.h"

#include <QtGlobal>

// One step of a recording addressed to the capture engine, with the host time at which it takes effect.
struct CaptureAction {
    enum class Kind : quint8 { start = 0, pause = 1, resume = 2, stop = 3 };

    Kind kind = Kind::start;
    platform::HostTime hostTime;

    static constexpr CaptureAction start(platform::HostTime hostTime) { return {Kind::start, hostTime}; }
    static constexpr CaptureAction pause(platform::HostTime hostTime) { return {Kind::pause, hostTime}; }
    static constexpr CaptureAction resume(platform::HostTime hostTime) { return {Kind::resume, hostTime}; }
    static constexpr CaptureAction stop(platform::HostTime hostTime) { return {Kind::stop, hostTime}; }

    bool operator==(const CaptureAction&) const = default;
};
