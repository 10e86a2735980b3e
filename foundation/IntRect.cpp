/*
 * Writing and reading share one field order: [5, 6, 30, 40] gives origin 5, 6, width 30 and height
 * 40.
 */
#include "foundation/IntRect.h"

#include "foundation/IntegerFields.h"

nlohmann::ordered_json IntRect::json() const
{
    return nlohmann::ordered_json::array({x, y, width, height});
}

platform::Result<IntRect> IntRect::fromJson(const platform::JsonDecoder& decoder)
{
    const platform::Result<std::array<qint64, 4>> fields = decodeIntegerFields<4>(decoder);
    if (!fields)
        return fields.error();
    return IntRect{fields->at(0), fields->at(1), fields->at(2), fields->at(3)};
}
