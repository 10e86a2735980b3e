/*
 * Finds an item's export size by scanning the choice table; an unlisted value gives none.
 */
#include "export/model/ExportDimensionsChoice.h"

std::optional<ExportDimensions> exportSize(ExportDimensionsChoice choice)
{
    for (const ExportDimensionsChoiceCase& entry : RawValues<ExportDimensionsChoice>::table)
        if (entry.choice == choice)
            return entry.exportSize;
    return std::nullopt;
}
