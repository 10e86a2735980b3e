#pragma once

#include "export/model/RawValue.h"

#include <array>

// The exporting engine a settings record is meant for; the panels always use AVFoundation.
enum class ExporterIdentifier {
    AVFoundation,
    gif,
    audioOnly,
};

template <>
struct RawValues<ExporterIdentifier> {
    static constexpr std::array table{
        RawValueCase<ExporterIdentifier, std::string_view>{ExporterIdentifier::AVFoundation, "AVFoundation"},
        RawValueCase<ExporterIdentifier, std::string_view>{ExporterIdentifier::gif, "gif"},
        RawValueCase<ExporterIdentifier, std::string_view>{ExporterIdentifier::audioOnly, "audioOnly"},
    };
};
