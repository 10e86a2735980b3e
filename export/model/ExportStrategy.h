#pragma once

#include "export/model/ExportMetadata.h"
#include "export/model/ExportSettings.h"
#include "export/model/ExportStrategyIdentifier.h"
#include "export/model/ExportWhenDone.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QDebug>
#include <nlohmann/json.hpp>

// Everything about one export: the destination, the metadata to write into the movie, the file
// settings and what is to happen afterwards. A plain value: a copy copies the settings record too.
// Serial form: {"strategyIdentifier", "metadata", "exportSettings" (the settings envelope),
// "whenDone"}, all required. It may carry an upload password in the clear: keep it in memory.
struct ExportStrategy {
    ExportStrategyIdentifier strategyIdentifier;
    ExportMetadata metadata;
    ExportSettings exportSettings;
    ExportWhenDone whenDone;

    // The fields in words, with an upload password redacted.
    QString debugDescription() const;

    platform::Result<nlohmann::ordered_json> json() const;
    static platform::Result<ExportStrategy> fromJson(const platform::JsonDecoder& decoder);

    // The serial form as JSON text, and back; reading fails with the decoder's error naming the
    // coding path of the value that failed.
    platform::Result<QByteArray> encoded() const;
    static platform::Result<ExportStrategy> decoded(const QByteArray& json);
};

QDebug operator<<(QDebug debug, const ExportStrategy& strategy);
