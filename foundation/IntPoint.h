#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QtGlobal>
#include <nlohmann/json.hpp>

// A point in whole pixels, x first. A plain value: zero and negative fields are kept as they are.
// Serial form: [x, y].
struct IntPoint {
    qint64 x = 0;
    qint64 y = 0;

    nlohmann::ordered_json json() const;
    static platform::Result<IntPoint> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const IntPoint&) const = default;
};
