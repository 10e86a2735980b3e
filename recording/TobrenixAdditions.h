#pragma once

#include "platform/core/MediaTime.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceFormat.h"

#include <QList>
#include <QtGlobal>
#include <optional>

// Choosing a camera format and frame rate: the format that best matches a wanted size, frame rate and
// codec, and the rate or frame duration of a format closest to a wanted one. Stateless; any thread.
namespace TobrenixAdditions {

// Options of zq_bestFormatForDimensions: which neighbouring size wins when there is no exact one.
enum FormatOption : quint32 {
    PreferSmallerSize = 1u << 0,
    PreferLargerSize = 1u << 1,
};

// Codec 0 takes formats of any media subtype.
std::optional<platform::CaptureDeviceFormat>
zq_bestFormatForDimensions(const QList<platform::CaptureDeviceFormat>& formats,
                           platform::VideoDimensions dimensions, double frameRate, quint32 codec,
                           quint32 options);
std::optional<platform::CaptureDeviceFormat> zq_bestFormatForDimensions(const platform::CaptureDevice& device,
                                                                        platform::VideoDimensions dimensions,
                                                                        double frameRate, quint32 codec,
                                                                        quint32 options);

double zq_maximumFrameRate(const platform::CaptureDeviceFormat& format);
double zq_frameRateClosestTo(const platform::CaptureDeviceFormat& format, double frameRate);
// Invalid for a format without frame-rate ranges.
platform::MediaTime zq_frameDurationClosestTo(const platform::CaptureDeviceFormat& format,
                                              const platform::MediaTime& frameDuration);

} // namespace TobrenixAdditions
