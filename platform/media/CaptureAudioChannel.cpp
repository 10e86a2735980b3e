/*
 * Keeps a channel's gain and levels in atomics, so reading them takes no lock; the mutex guards
 * only the volume element, which may be attached before or after a gain is set.
 */
#include "platform/media/CaptureAudioChannel.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
float clampedLevel(double level)
{
    // clamp() would let NaN through, whereas minus infinity is raised to the minimum.
    if (std::isnan(level))
        return CaptureAudioChannel::MinimumPowerLevel;
    return float(std::clamp(level, double(CaptureAudioChannel::MinimumPowerLevel), 0.0));
}
} // namespace

void CaptureAudioChannel::setVolume(float volume)
{
    const float gain = std::isfinite(volume) ? std::clamp(volume, 0.0f, 10.0f) : 1.0f;
    // Stored before locking, so an element attached meanwhile either picks up this gain or is
    // found below.
    m_volume.store(gain);
    const std::lock_guard lock(m_mutex);
    // One volume element serves every channel of the connection.
    if (m_volumeElement)
        g_object_set(m_volumeElement.get(), "volume", double(gain), nullptr);
}

void CaptureAudioChannel::attachVolumeElement(GstElement* volume)
{
    const std::lock_guard lock(m_mutex);
    m_volumeElement = ElementRef::retain(volume);
    if (volume)
        g_object_set(volume, "volume", double(m_volume.load()), nullptr);
}

void CaptureAudioChannel::updateLevels(double averagePower, double peak)
{
    m_averagePower.store(clampedLevel(averagePower));
    m_peak.store(clampedLevel(peak));
}

} // namespace platform
