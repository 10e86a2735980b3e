#pragma once

#include "export/model/RawValue.h"

#include <array>

// How the video bit rate is set: by the encoder, by a quality level, or as a typed bit rate.
enum class ExportVideoQualityChoice : qint64 {
    automatic = 0,
    level = 1,
    bitRate = 2,
};

template <>
struct RawValues<ExportVideoQualityChoice> {
    static constexpr std::array table{
        RawValueCase<ExportVideoQualityChoice, qint64>{ExportVideoQualityChoice::automatic, 0},
        RawValueCase<ExportVideoQualityChoice, qint64>{ExportVideoQualityChoice::level, 1},
        RawValueCase<ExportVideoQualityChoice, qint64>{ExportVideoQualityChoice::bitRate, 2},
    };
};
