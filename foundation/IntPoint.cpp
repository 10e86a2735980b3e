/*
 * Array position alone ties a number to its field, so both directions keep x first; a decoding
 * error is returned unchanged.
 */
#include "foundation/IntPoint.h"

#include "foundation/IntegerFields.h"

nlohmann::ordered_json IntPoint::json() const
{
    return nlohmann::ordered_json::array({x, y});
}

platform::Result<IntPoint> IntPoint::fromJson(const platform::JsonDecoder& decoder)
{
    const platform::Result<std::array<qint64, 2>> fields = decodeIntegerFields<2>(decoder);
    if (!fields)
        return fields.error();
    return IntPoint{fields->at(0), fields->at(1)};
}
