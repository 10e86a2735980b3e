/*
 * Both directions put width first, so [30, 40] reads back as width 30, height 40; a failed decode
 * yields no size.
 */
#include "foundation/IntSize.h"

#include "foundation/IntegerFields.h"

nlohmann::ordered_json IntSize::json() const
{
    return nlohmann::ordered_json::array({width, height});
}

platform::Result<IntSize> IntSize::fromJson(const platform::JsonDecoder& decoder)
{
    const platform::Result<std::array<qint64, 2>> fields = decodeIntegerFields<2>(decoder);
    if (!fields)
        return fields.error();
    return IntSize{fields->at(0), fields->at(1)};
}
