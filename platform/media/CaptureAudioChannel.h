#pragma once

#include "platform/media/GstRef.h"

#include <atomic>
#include <mutex>

namespace platform {

// One audio channel of a connection: its volume (a gain, 1.0 unchanged) and its measured average
// power and peak in dB, never below MinimumPowerLevel, so that silence reads as a number. The levels
// are measured after the gain. A connection's channels share one gain, applied to the whole stream:
// the volume set last on any of them is the one heard, so callers give every channel the same value.
//
// Threads: volume is set on any thread; the levels are written by the streaming thread that measures
// them and read from any thread.
class CaptureAudioChannel {
public:
    static constexpr float MinimumPowerLevel = -160.0f;

    explicit CaptureAudioChannel(int index)
        : m_index(index)
    {}

    int index() const { return m_index; }
    float volume() const { return m_volume.load(); }
    void setVolume(float volume);
    float averagePowerLevel() const { return m_averagePower.load(); }
    float peakHoldLevel() const { return m_peak.load(); }

    // Used by the session: the volume element that applies the connection's gain, and each measurement.
    void attachVolumeElement(GstElement* volume);
    void updateLevels(double averagePower, double peak);

private:
    const int m_index;
    std::atomic<float> m_volume{1.0f};
    std::atomic<float> m_averagePower{MinimumPowerLevel};
    std::atomic<float> m_peak{MinimumPowerLevel};
    std::mutex m_mutex;
    ElementRef m_volumeElement;
};

} // namespace platform
