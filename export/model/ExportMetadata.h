#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// What to write into the exported movie; every field is absent unless the user gave it.
// Serial form: an object with a key for each present field, in field order ({} when none is);
// every key is optional in reading, and a null reads as absent.
struct ExportMetadata {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QStringList> tags;
    std::optional<QString> author;
    std::optional<QDateTime> creationDate;
    // The poster frame's time in the recording.
    std::optional<platform::MediaTime> posterImageTime;

    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<ExportMetadata> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const ExportMetadata&) const = default;
};
