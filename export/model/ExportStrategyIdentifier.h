#pragma once

#include "export/model/RawValue.h"

#include <array>

// The destination of an export. The first six have a panel in the export window, whose view
// identifier is the raw value; Audio has none.
enum class ExportStrategyIdentifier {
    WebAndDevices,
    YouTube,
    Vimeo,
    Facebook,
    GIF,
    ProRes,
    Audio,
};

template <>
struct RawValues<ExportStrategyIdentifier> {
    static constexpr std::array table{
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::WebAndDevices,
                                                                 "WebAndDevices"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::YouTube,
                                                                 "YouTube"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::Vimeo, "Vimeo"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::Facebook,
                                                                 "Facebook"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::GIF, "GIF"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::ProRes, "ProRes"},
        RawValueCase<ExportStrategyIdentifier, std::string_view>{ExportStrategyIdentifier::Audio, "Audio"},
    };
};
