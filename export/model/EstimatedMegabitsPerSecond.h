#pragma once

#include "platform/core/MediaTime.h"

#include <QtGlobal>

// The video bit rate in megabits per second that a quality level (0 to 100, others clamped) calls for at
// a picture size and frame duration, never below 1.0: a curve through the rates of a 1920 x 1080 picture
// at 30 fps, scaled by pixel count and frame rate. A frame duration that gives no finite positive rate
// (not numeric, a zero value, a sign that makes the rate negative) gives the minimum, 1.0, as does a
// picture whose pixel count does not fit in 64 bits.
float estimatedMegabitsPerSecond(qint64 qualityLevel, qint64 width, qint64 height,
                                 const platform::MediaTime& frameDuration);
