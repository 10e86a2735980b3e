/*
 * Writes video dimensions as a JSON array and reads them back, width first in both directions.
 * Each element goes through dimensionElement(), whose error is handed on unchanged.
 */
#include "platform/media/VideoDimensionsSerialForm.h"

namespace platform {

namespace {

Result<qint32> dimensionElement(const JsonDecoder& array, qsizetype index)
{
    const Result<JsonDecoder> element = array.element(index);
    if (!element)
        return element.error();
    const Result<int> dimension = element->value<int>();
    if (!dimension)
        return dimension.error();
    return qint32(*dimension);
}

} // namespace

nlohmann::ordered_json videoDimensionsJson(const VideoDimensions& dimensions)
{
    return nlohmann::ordered_json::array({dimensions.width, dimensions.height});
}

Result<VideoDimensions> decodeVideoDimensions(const JsonDecoder& decoder)
{
    // The first element that fails ends the decoding: [] fails at index 0, and [1920] passes here
    // but fails at index 1.
    const Result<qint32> width = dimensionElement(decoder, 0);
    if (!width)
        return width.error();
    const Result<qint32> height = dimensionElement(decoder, 1);
    if (!height)
        return height.error();
    return VideoDimensions{*width, *height};
}

} // namespace platform
