/*
 * Names the audio codecs and pairs each with its raw integer in a compile-time table.
 */
#pragma once

#include "export/model/RawValue.h"

#include <array>

// The audio codec of an export.
enum class ExportAudioCodec : qint64 {
    automatic = 0,
    LPCM = 1,
    AppleLossless = 2,
    AAC = 3,
};

template <>
struct RawValues<ExportAudioCodec> {
    // The numbers repeat those of the enumerators, so a new codec needs an entry in both places.
    static constexpr std::array table{
        RawValueCase<ExportAudioCodec, qint64>{ExportAudioCodec::automatic, 0},
        RawValueCase<ExportAudioCodec, qint64>{ExportAudioCodec::LPCM, 1},
        RawValueCase<ExportAudioCodec, qint64>{ExportAudioCodec::AppleLossless, 2},
        RawValueCase<ExportAudioCodec, qint64>{ExportAudioCodec::AAC, 3},
    };
};
