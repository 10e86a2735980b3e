#pragma once

#include "platform/core/MediaTime.h"
#include "platform/media/GstRef.h"

#include <QList>
#include <QString>
#include <gst/gst.h>
#include <memory>
#include <optional>

namespace platform {

struct VideoDimensions {
    qint32 width = 0;
    qint32 height = 0;
    bool operator==(const VideoDimensions&) const = default;
};

struct FrameRateRange {
    double minFrameRate = 0.0;
    double maxFrameRate = 0.0;
    MediaTime minFrameDuration;
    MediaTime maxFrameDuration;
};

// One format a camera offers: a media subtype (a four-character code), pixel dimensions and the frame-rate
// ranges it supports, in the device's order. An immutable value; copies share their caps.
class CaptureDeviceFormat {
public:
    CaptureDeviceFormat() = default;
    // The format described by one structure of a device's caps; none when it has no fixed size or no
    // media subtype this layer knows.
    static std::optional<CaptureDeviceFormat> fromCapsStructure(const GstStructure* structure);

    quint32 mediaSubtype() const { return m_mediaSubtype; }
    VideoDimensions dimensions() const { return m_dimensions; }
    const QList<FrameRateRange>& videoSupportedFrameRateRanges() const { return m_frameRateRanges; }
    bool isValid() const { return bool(m_caps); }

    // Caps that ask the device for this format at the given frame duration (any rate of the format when
    // the duration is invalid); the caller owns them. Null for an invalid format.
    CapsRef createCaps(const MediaTime& frameDuration) const;

    bool operator==(const CaptureDeviceFormat& other) const;

private:
    quint32 m_mediaSubtype = 0;
    VideoDimensions m_dimensions;
    QList<FrameRateRange> m_frameRateRanges;
    CapsRef m_caps;
};

} // namespace platform
