#pragma once

#include "platform/core/MediaTime.h"

#include <QtGlobal>
#include <chrono>
#include <compare>
#include <limits>

namespace platform {

// A moment of the host clock in signed nanoseconds of CLOCK_MONOTONIC, the clock GStreamer's system
// clock reads: a sample's host time is its pipeline's base time plus its running time. The difference of
// two host times is a std::chrono::nanoseconds; as a media time, a host time has timescale 1e9.
class HostTime {
public:
    static constexpr qint32 Timescale = 1'000'000'000;

    constexpr HostTime() = default;
    static constexpr HostTime fromNanoseconds(qint64 nanoseconds) { return HostTime(nanoseconds); }
    // The media time at the nearest nanosecond; the infinities give max() and min(), other times that
    // are not numeric give zero.
    static HostTime fromMediaTime(const MediaTime& time);
    static constexpr HostTime min() { return HostTime(std::numeric_limits<qint64>::min()); }
    static constexpr HostTime max() { return HostTime(std::numeric_limits<qint64>::max()); }

    constexpr qint64 nanoseconds() const { return m_nanoseconds; }
    MediaTime mediaTime() const { return {m_nanoseconds, Timescale}; }
    static MediaTime mediaTime(std::chrono::nanoseconds duration) { return {duration.count(), Timescale}; }

    constexpr HostTime operator+(std::chrono::nanoseconds duration) const
    {
        return HostTime(m_nanoseconds + duration.count());
    }
    constexpr HostTime operator-(std::chrono::nanoseconds duration) const
    {
        return HostTime(m_nanoseconds - duration.count());
    }
    constexpr std::chrono::nanoseconds operator-(HostTime other) const
    {
        return std::chrono::nanoseconds(m_nanoseconds - other.m_nanoseconds);
    }
    constexpr HostTime& operator+=(std::chrono::nanoseconds duration) { return *this = *this + duration; }

    constexpr auto operator<=>(const HostTime&) const = default;

private:
    constexpr explicit HostTime(qint64 nanoseconds)
        : m_nanoseconds(nanoseconds)
    {}

    qint64 m_nanoseconds = 0;
};

} // namespace platform
