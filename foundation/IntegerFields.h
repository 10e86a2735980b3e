#pragma once

#include "platform/core/JsonDecoder.h"

#include <array>
#include <cstddef>

// The first Count elements of an integer array, in order: the serial form of the integer geometry
// values. A shorter array, or an element that is no 64-bit integer, is the decoder's error; elements
// after the last are not read.
template <std::size_t Count>
platform::Result<std::array<qint64, Count>> decodeIntegerFields(const platform::JsonDecoder& decoder)
{
    std::array<qint64, Count> fields{};
    for (std::size_t index = 0; index < Count; ++index) {
        const platform::Result<platform::JsonDecoder> element =
            decoder.element(static_cast<qsizetype>(index));
        if (!element)
            return element.error();
        const platform::Result<qint64> field = element->value<qint64>();
        if (!field)
            return field.error();
        fields[index] = *field;
    }
    return fields;
}
