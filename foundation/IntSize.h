#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QtGlobal>
#include <nlohmann/json.hpp>

// A size in whole pixels, width first. A plain value: zero and negative fields are kept as they are.
// Serial form: [width, height].
struct IntSize {
    qint64 width = 0;
    qint64 height = 0;

    nlohmann::ordered_json json() const;
    static platform::Result<IntSize> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const IntSize&) const = default;
};
