#pragma once

#include "export/model/RawValue.h"
#include "platform/core/MediaTime.h"

#include <array>

// The frame rate of an export; the raw value is frames per second times 100, which is also the tag of
// its pop-up item. Whole rates keep the numerator 100 (60 fps is 100/6000); the NTSC rates are 1001
// over 1000 times the next whole rate.
enum class ExportFrameRate : qint64 {
    automatic = 0,
    fps60 = 6000,
    fps5994 = 5994,
    fps50 = 5000,
    fps30 = 3000,
    fps2997 = 2997,
    fps25 = 2500,
    fps24 = 2400,
    fps2398 = 2398,
    fps20 = 2000,
    fps15 = 1500,
    fps10 = 1000,
    fps5 = 500,
};

struct ExportFrameRateCase {
    ExportFrameRate choice;
    qint64 rawValue;
    // value / timescale of one frame; automatic has none of its own (0 / 0).
    qint64 durationValue;
    qint32 durationTimescale;
};

template <>
struct RawValues<ExportFrameRate> {
    static constexpr std::array table{
        ExportFrameRateCase{ExportFrameRate::automatic, 0, 0, 0},
        ExportFrameRateCase{ExportFrameRate::fps60, 6000, 100, 6000},
        ExportFrameRateCase{ExportFrameRate::fps5994, 5994, 1001, 60000},
        ExportFrameRateCase{ExportFrameRate::fps50, 5000, 100, 5000},
        ExportFrameRateCase{ExportFrameRate::fps30, 3000, 100, 3000},
        ExportFrameRateCase{ExportFrameRate::fps2997, 2997, 1001, 30000},
        ExportFrameRateCase{ExportFrameRate::fps25, 2500, 100, 2500},
        ExportFrameRateCase{ExportFrameRate::fps24, 2400, 100, 2400},
        ExportFrameRateCase{ExportFrameRate::fps2398, 2398, 1001, 24000},
        ExportFrameRateCase{ExportFrameRate::fps20, 2000, 100, 2000},
        ExportFrameRateCase{ExportFrameRate::fps15, 1500, 100, 1500},
        ExportFrameRateCase{ExportFrameRate::fps10, 1000, 100, 1000},
        ExportFrameRateCase{ExportFrameRate::fps5, 500, 100, 500},
    };
};

// The duration of one frame at this rate; automatic keeps the source's own.
platform::MediaTime frameDuration(ExportFrameRate rate, const platform::MediaTime& sourceFrameDuration);
