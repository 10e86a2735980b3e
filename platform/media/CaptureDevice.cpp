/*
 * Holds the state of one camera or audio input and turns it into GStreamer elements and caps. One
 * mutex guards the connection flag, the lock count, the active format and the frame duration; the
 * description is constant and read without it. A caller takes the configuration lock, sets the
 * format, then the duration, and unlocks. The duration is checked against the format active at
 * that moment, so the order matters. createActiveFormatCaps() then combines both into the caps for
 * a camera branch.
 */
#include "platform/media/CaptureDevice.h"

#include "platform/core/Localization.h"
#include "platform/media/SoundServerSource.h"

#include <algorithm>

namespace platform {

namespace {

const QString captureDeviceErrorDomain = QStringLiteral("PlatformCaptureDeviceErrorDomain");

enum CaptureDeviceErrorCode {
    DeviceNotConnected = 1,
    NotLockedForConfiguration = 2,
    UnsupportedFormat = 3,
    UnsupportedFrameDuration = 4,
};

// Picks the range with the highest rate: from ranges topping out at 15 and 30 fps it returns 1/30
// s. A format without ranges gives an invalid time, for which createCaps() leaves the rate open.
MediaTime shortestFrameDuration(const CaptureDeviceFormat& format)
{
    const QList<FrameRateRange>& ranges = format.videoSupportedFrameRateRanges();
    const auto fastest =
        std::max_element(ranges.begin(), ranges.end(), [](const auto& left, const auto& right) {
            return left.maxFrameRate < right.maxFrameRate;
        });
    return fastest == ranges.end() ? MediaTime::invalid() : fastest->minFrameDuration;
}

// Both ends count as supported. A range made from a single rate has equal ends, so a 30 fps entry
// accepts 1/30 s and nothing else.
bool supportsDuration(const CaptureDeviceFormat& format, const MediaTime& duration)
{
    const QList<FrameRateRange>& ranges = format.videoSupportedFrameRateRanges();
    return std::any_of(ranges.begin(), ranges.end(), [&](const FrameRateRange& range) {
        return range.minFrameDuration <= duration && duration <= range.maxFrameDuration;
    });
}

} // namespace

CaptureDevice::CaptureDevice(Description description, GstDevice* gstDevice)
    : m_description(std::move(description))
    , m_gstDevice(DeviceRef::retain(gstDevice))
{
    // Audio inputs are listed without formats and keep the default, invalid format.
    if (!m_description.formats.isEmpty()) {
        m_activeFormat = m_description.formats.first();
        m_activeMinFrameDuration = shortestFrameDuration(m_activeFormat);
    }
}

bool CaptureDevice::isConnected() const
{
    const std::lock_guard lock(m_mutex);
    return m_connected;
}

void CaptureDevice::setConnected(bool connected)
{
    const std::lock_guard lock(m_mutex);
    m_connected = connected;
}

Status CaptureDevice::lockForConfiguration()
{
    const std::lock_guard lock(m_mutex);
    if (!m_connected)
        return Error(captureDeviceErrorDomain, DeviceNotConnected,
                     {{LocalizedDescriptionKey, localized("The device is no longer connected.")}});
    // A count rather than a flag, so nested callers can lock and unlock in pairs; the setters work
    // while it is above zero.
    ++m_configurationLocks;
    return {};
}

void CaptureDevice::unlockForConfiguration()
{
    const std::lock_guard lock(m_mutex);
    m_configurationLocks = std::max(0, m_configurationLocks - 1);
}

CaptureDeviceFormat CaptureDevice::activeFormat() const
{
    const std::lock_guard lock(m_mutex);
    return m_activeFormat;
}

Status CaptureDevice::setActiveFormat(const CaptureDeviceFormat& format)
{
    const std::lock_guard lock(m_mutex);
    if (m_configurationLocks == 0)
        return Error(captureDeviceErrorDomain, NotLockedForConfiguration,
                     {{LocalizedDescriptionKey, localized("The device is not locked for configuration.")}});
    if (!m_description.formats.contains(format))
        return Error(captureDeviceErrorDomain, UnsupportedFormat,
                     {{LocalizedDescriptionKey, localized("The device does not offer this format.")}});
    m_activeFormat = format;
    // The old duration may lie outside the new format's ranges, so it is replaced in the same
    // locked step: going from a 60 fps format to a 30 fps one turns 1/60 s into 1/30 s.
    m_activeMinFrameDuration = shortestFrameDuration(format);
    return {};
}

MediaTime CaptureDevice::activeVideoMinFrameDuration() const
{
    const std::lock_guard lock(m_mutex);
    return m_activeMinFrameDuration;
}

Status CaptureDevice::setActiveVideoMinFrameDuration(const MediaTime& duration)
{
    const std::lock_guard lock(m_mutex);
    if (m_configurationLocks == 0)
        return Error(captureDeviceErrorDomain, NotLockedForConfiguration,
                     {{LocalizedDescriptionKey, localized("The device is not locked for configuration.")}});
    if (!duration.isNumeric() || !supportsDuration(m_activeFormat, duration))
        return Error(
            captureDeviceErrorDomain, UnsupportedFrameDuration,
            {{LocalizedDescriptionKey, localized("The active format does not support this frame rate.")}});
    m_activeMinFrameDuration = duration;
    return {};
}

ElementRef CaptureDevice::createSourceElement(const char* name) const
{
    if (hasMediaType(MediaType::Audio))
        return SoundServerSource::create(m_description.audioSourceName, name);
    return m_gstDevice ? ElementRef::adopt(gst_device_create_element(m_gstDevice.get(), name)) : nullptr;
}

CapsRef CaptureDevice::createActiveFormatCaps() const
{
    if (hasMediaType(MediaType::Audio))
        return nullptr;
    // Format and duration are read under one lock, so the caps cannot pair a new format with the
    // previous format's duration.
    const std::lock_guard lock(m_mutex);
    return m_activeFormat.createCaps(m_activeMinFrameDuration);
}

} // namespace platform
