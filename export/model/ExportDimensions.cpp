/*
 * Converts an export size to and from a JSON array holding the case code and, where the case has
 * one, its payload. Writing takes the code from kind(), which is the variant's index, so the order
 * of the alternatives decides what is written. Reading decodes the code first and lets it choose
 * how element 1 is read; the first error ends the conversion.
 */
#include "export/model/ExportDimensions.h"

#include "export/model/CaseArray.h"
#include "platform/core/Format.h"

#include <charconv>
#include <cmath>

using platform::JsonDecoder;
using platform::Result;

namespace {

// The factor as the shortest decimal that reads back as the same float (0.6666, not 0.666599988...).
nlohmann::ordered_json floatJson(float factor)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, factor);
    // The text is parsed as a double because that is how the JSON value stores it; the double
    // nearest 0.6666 prints short, the widened float does not.
    double shortest = 0;
    const std::from_chars_result read = std::from_chars(text, written.ptr, shortest);
    // Falls back to the widened float when a conversion fails or the parsed double does not narrow
    // to exactly the same factor, so precision wins over short text.
    if (written.ec != std::errc() || read.ec != std::errc() || static_cast<float>(shortest) != factor)
        return static_cast<double>(factor);
    return shortest;
}

} // namespace

std::optional<float> ExportDimensions::scaleFactor() const
{
    if (const float* factor = std::get_if<float>(&m_payload))
        return *factor;
    return std::nullopt;
}

std::optional<IntSize> ExportDimensions::customSize() const
{
    if (const IntSize* size = std::get_if<IntSize>(&m_payload))
        return *size;
    return std::nullopt;
}

Result<nlohmann::ordered_json> ExportDimensions::json(const QString& codingPath) const
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array({static_cast<qint64>(kind())});
    if (const std::optional<float> factor = scaleFactor()) {
        // JSON has no notation for infinity or NaN, so the factor is refused before it reaches the
        // array.
        if (!std::isfinite(*factor))
            return platform::invalidValueError(
                codingPath, platform::format(QStringLiteral("The scale factor at %@ is not a finite number."),
                                             codingPath));
        array.push_back(floatJson(*factor));
    }
    if (const std::optional<IntSize> size = customSize())
        array.push_back(size->json());
    return array;
}

Result<ExportDimensions> ExportDimensions::fromJson(const JsonDecoder& decoder)
{
    // A new case needs its code in this list as well as a branch in the switch below.
    const Result<qint64> code = decodeCaseCode(decoder, {0, 1, 2});
    if (!code)
        return code.error();
    switch (static_cast<Case>(*code)) {
    case Case::fullSize:
        return fullSize();
    case Case::scale: {
        const Result<float> factor = decodePayload<float>(decoder);
        if (!factor)
            return factor.error();
        return scale(*factor);
    }
    case Case::custom: {
        const Result<JsonDecoder> payload = decoder.element(1);
        if (!payload)
            return payload.error();
        const Result<IntSize> size = IntSize::fromJson(*payload);
        if (!size)
            return size.error();
        return custom(*size);
    }
    }
    // Each listed code returns inside the switch; this return covers a value without a branch.
    return fullSize();
}
