#pragma once

#include "export/model/RawValue.h"

#include <array>

// The file format of an audio-only export. The raw values are 2, 4 and 5; 3 is no format.
enum class ExportAudioFileFormat : qint64 {
    m4a = 2,
    wav = 4,
    aiff = 5,
};

template <>
struct RawValues<ExportAudioFileFormat> {
    static constexpr std::array table{
        RawValueCase<ExportAudioFileFormat, qint64>{ExportAudioFileFormat::m4a, 2},
        RawValueCase<ExportAudioFileFormat, qint64>{ExportAudioFileFormat::wav, 4},
        RawValueCase<ExportAudioFileFormat, qint64>{ExportAudioFileFormat::aiff, 5},
    };
};
