#pragma once

#include "platform/core/Result.h"

#include <QStringList>

// The launch line that records what the capture layer records, with the same sources, the encoders
// and properties that TrackEncoder builds and the movie writer's muxer settings, for gst-launch-1.0.
namespace recordbench {

// argv for gst-launch-1.0 (its name first): the sources stop by themselves after `seconds`.
platform::Result<QStringList> baselineArguments(const QString& moviePath, int seconds);

} // namespace recordbench
