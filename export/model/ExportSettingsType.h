#pragma once

#include "export/model/RawValue.h"

#include <array>

// The kind of a settings record: AVFoundation for ExportSettingsAVFoundation, audio for
// ExportSettingsAudioOnly. Its raw value is the "type" of the settings envelope.
enum class ExportSettingsType {
    AVFoundation,
    audio,
};

template <>
struct RawValues<ExportSettingsType> {
    static constexpr std::array table{
        RawValueCase<ExportSettingsType, std::string_view>{ExportSettingsType::AVFoundation, "AVFoundation"},
        RawValueCase<ExportSettingsType, std::string_view>{ExportSettingsType::audio, "audio"},
    };
};
