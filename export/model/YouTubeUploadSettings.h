#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QDebug>
#include <QString>
#include <nlohmann/json.hpp>

// Where and how to upload a finished export. The password is a secret: every printed form of these
// settings, and of anything that holds them, shows it redacted. Its serial form carries it in the
// clear, so that form is kept in memory only; nothing writes it to a file.
// Serial form: an object with the six field names as keys, in field order, all required.
struct YouTubeUploadSettings {
    QString account;
    QString password;
    QString category;
    QString privacy;
    QString description;
    QString tags;

    // Every field but the password, which reads "<redacted>".
    QString debugDescription() const;

    nlohmann::ordered_json json() const;
    static platform::Result<YouTubeUploadSettings> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const YouTubeUploadSettings&) const = default;
};

QDebug operator<<(QDebug debug, const YouTubeUploadSettings& settings);
