#pragma once

#include "foundation/IntSize.h"

#include <QString>
#include <optional>

// The settings of the retired compression-session video encoder, kept so that its vocabulary stays
// whole; nothing records through it. Equal when every field is (an absent string equals only an absent one).
struct VTVideoEncoderSettings {
    quint32 codec = 0; // a four-character code
    std::optional<QString> profileLevel;
    std::optional<QString> h264EntropyMode;
    IntSize dimensions;
    qint64 averageBitsPerSecond = 0;
    double maxKeyFrameIntervalDuration = 0; // seconds
    double expectedFrameRate = 0;           // frames per second

    bool operator==(const VTVideoEncoderSettings&) const = default;
};

// The state of the retired video encoder.
enum class VideoEncoderStatus { running, stopped };
