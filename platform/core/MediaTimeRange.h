#pragma once

#include "platform/core/MediaTime.h"

namespace platform {

// A span of media time: where it starts and how long it lasts.
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    bool isValid() const;
    bool isEmpty() const;
    MediaTime end() const;
    bool containsTime(const MediaTime& time) const;
    bool operator==(const MediaTimeRange& other) const = default;
};

} // namespace platform
