#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QDateTime>
#include <QUrl>
#include <nlohmann/json.hpp>

// Dates and URLs in the export model's serial form. A date is ISO 8601 text in UTC with whole seconds
// ("2026-03-01T09:30:00Z"; a fraction of a second is dropped in writing); a URL is its absolute, fully
// encoded text. Writing an invalid date, a year outside 1 to 9999, or an invalid or relative URL is an
// invalid value; reading any other text is data corrupted.
platform::Result<nlohmann::ordered_json> serialDateJson(const QDateTime& date, const QString& codingPath);
platform::Result<QDateTime> decodeSerialDate(const platform::JsonDecoder& decoder);

platform::Result<nlohmann::ordered_json> serialUrlJson(const QUrl& url, const QString& codingPath);
platform::Result<QUrl> decodeSerialUrl(const platform::JsonDecoder& decoder);
