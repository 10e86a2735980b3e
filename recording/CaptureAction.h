#pragma once

#include <QtGlobal>

// One step of a recording addressed to the capture engine, with the host time at which it takes effect.
struct CaptureAction {
    enum class Kind : quint8 { start = 0, pause = 1, resume = 2, stop = 3 };

    Kind kind = Kind::start;
    quint64 hostTime = 0;

    static constexpr CaptureAction start(quint64 hostTime) { return {Kind::start, hostTime}; }
    static constexpr CaptureAction pause(quint64 hostTime) { return {Kind::pause, hostTime}; }
    static constexpr CaptureAction resume(quint64 hostTime) { return {Kind::resume, hostTime}; }
    static constexpr CaptureAction stop(quint64 hostTime) { return {Kind::stop, hostTime}; }

    bool operator==(const CaptureAction&) const = default;
};
