#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QtGlobal>
#include <nlohmann/json.hpp>

// A rectangle in whole pixels: its origin, then its size. A plain value: zero and negative fields are kept as
// they are. Serial form: [x, y, width, height].
struct IntRect {
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;

    nlohmann::ordered_json json() const;
    static platform::Result<IntRect> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const IntRect&) const = default;
};
