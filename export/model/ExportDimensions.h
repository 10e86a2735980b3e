#pragma once

#include "foundation/IntSize.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

// The size of an export: the source's own, the source scaled by a single-precision factor, or a size in
// pixels. Equal when the cases and their payloads are (factors compared exactly).
// Serial form: [0], [1, factor], [2, [width, height]]; the code is fixed, not the case's position.
class ExportDimensions {
public:
    enum class Case : qint64 { fullSize = 0, scale = 1, custom = 2 };

    static ExportDimensions fullSize() { return ExportDimensions(FullSize{}); }
    static ExportDimensions scale(float factor) { return ExportDimensions(factor); }
    static ExportDimensions custom(IntSize size) { return ExportDimensions(size); }

    Case kind() const { return static_cast<Case>(m_payload.index()); }
    std::optional<float> scaleFactor() const;
    std::optional<IntSize> customSize() const;

    // Fails for a factor that is not a finite number: it has no serial form.
    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<ExportDimensions> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const ExportDimensions&) const = default;

private:
    struct FullSize {
        bool operator==(const FullSize&) const = default;
    };
    // The alternatives in the order of the case codes.
    using Payload = std::variant<FullSize, float, IntSize>;

    explicit ExportDimensions(Payload payload)
        : m_payload(payload)
    {}

    Payload m_payload;
};
