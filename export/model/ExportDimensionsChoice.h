#pragma once

#include "export/model/ExportDimensions.h"
#include "export/model/RawValue.h"

#include <array>
#include <optional>

// The items of the export-size pop-up menu, by tag. The fixed sizes and percentages stand for an export
// size; customSize (0) and currentCustomSize (-1) stand for none by themselves: the size handler types
// or shows a custom size for them.
enum class ExportDimensionsChoice : qint64 {
    uhd3840 = 3840,
    qhd1440 = 1440,
    hd1080 = 1080,
    hd720 = 720,
    fullSize = 100,
    percent80 = 80,
    percent75 = 75,
    percent66 = 66,
    percent50 = 50,
    percent33 = 33,
    percent25 = 25,
    customSize = 0,
    currentCustomSize = -1,
};

struct ExportDimensionsChoiceCase {
    ExportDimensionsChoice choice;
    qint64 rawValue;
    std::optional<ExportDimensions> exportSize;
};

template <>
struct RawValues<ExportDimensionsChoice> {
    // The factors are the floats nearest 0.6666 and 0.3333, not two thirds and one third.
    static inline const std::array table{
        ExportDimensionsChoiceCase{ExportDimensionsChoice::uhd3840, 3840,
                                   ExportDimensions::custom({3840, 2160})},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::qhd1440, 1440,
                                   ExportDimensions::custom({2560, 1440})},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::hd1080, 1080,
                                   ExportDimensions::custom({1920, 1080})},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::hd720, 720, ExportDimensions::custom({1280, 720})},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::fullSize, 100, ExportDimensions::fullSize()},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent80, 80, ExportDimensions::scale(0.8f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent75, 75, ExportDimensions::scale(0.75f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent66, 66, ExportDimensions::scale(0.6666f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent50, 50, ExportDimensions::scale(0.5f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent33, 33, ExportDimensions::scale(0.3333f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::percent25, 25, ExportDimensions::scale(0.25f)},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::customSize, 0, std::nullopt},
        ExportDimensionsChoiceCase{ExportDimensionsChoice::currentCustomSize, -1, std::nullopt},
    };
};

// The export size an item stands for; none for customSize and currentCustomSize.
std::optional<ExportDimensions> exportSize(ExportDimensionsChoice choice);
