#pragma once

#include "export/model/ExportSettings.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <nlohmann/json.hpp>

// The envelope that carries a settings record in the serial form: {"type": <settingsType>, "data":
// [<record>]}. Writing takes "type" from the record's own settingsType and fails, writing nothing, when
// that names the other kind of record. Reading lets "type" choose the kind; the record's own
// "settingsType" is read as it is, elements of "data" after the first are not read, and an empty
// "data" is value not found.
struct CodableExportSettings {
    ExportSettings settings;

    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<CodableExportSettings> fromJson(const platform::JsonDecoder& decoder);
};
