/*
 * Pairs each video codec with the integer that stands for it in JSON; the templates of RawValue.h
 * do the conversion from the table alone.
 */
#pragma once

#include "export/model/RawValue.h"

#include <array>

// The video codec of an export.
enum class ExportVideoCodec : qint64 {
    automatic = 0,
    H264 = 1,
    H265 = 2,
    JPEG = 3,
    ProRes422 = 4,
    ProRes422HQ = 5,
    ProRes4444 = 6,
    ProRes4444XQ = 7,
};

template <>
struct RawValues<ExportVideoCodec> {
    // Keep it in step with the enumerators. A codec left out would still be written, as its
    // underlying number, but reading that number back would fail as corrupted data.
    static constexpr std::array table{
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::automatic, 0},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::H264, 1},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::H265, 2},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::JPEG, 3},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::ProRes422, 4},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::ProRes422HQ, 5},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::ProRes4444, 6},
        RawValueCase<ExportVideoCodec, qint64>{ExportVideoCodec::ProRes4444XQ, 7},
    };
};
