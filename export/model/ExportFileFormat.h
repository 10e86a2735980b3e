/*
 * Names the export containers and pairs each with its raw integer in a compile-time table.
 */
#pragma once

#include "export/model/RawValue.h"

#include <array>

// The container of an export.
enum class ExportFileFormat : qint64 {
    automatic = 0,
    QuickTime = 1,
    MPEG4 = 2,
    HEIF = 3,
};

template <>
struct RawValues<ExportFileFormat> {
    // Entries restate the enumerator values, so the enum and this table must be changed together.
    static constexpr std::array table{
        RawValueCase<ExportFileFormat, qint64>{ExportFileFormat::automatic, 0},
        RawValueCase<ExportFileFormat, qint64>{ExportFileFormat::QuickTime, 1},
        RawValueCase<ExportFileFormat, qint64>{ExportFileFormat::MPEG4, 2},
        RawValueCase<ExportFileFormat, qint64>{ExportFileFormat::HEIF, 3},
    };
};
