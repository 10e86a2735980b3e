#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <initializer_list>

// The serial form of a case with or without a payload: [code] or [code, payload]. The code is read
// first; an integer that is no code is data corrupted. Elements after the payload are not read.
platform::Result<qint64> decodeCaseCode(const platform::JsonDecoder& array,
                                        std::initializer_list<qint64> codes);

// The payload of a case array, at element 1.
template <typename T>
platform::Result<T> decodePayload(const platform::JsonDecoder& array)
{
    const platform::Result<platform::JsonDecoder> payload = array.element(1);
    if (!payload)
        return payload.error();
    return payload->value<T>();
}
