#pragma once

#include "platform/core/Format.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QString>
#include <algorithm>
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>

// The raw values of the export model's enumerations. Each enumeration specialises RawValues with a
// constant `table` of {case, raw value} in declaration order; raw values are integers (qint64) or
// strings (std::string_view, matched exactly). Everything here works from that table alone.
template <typename Choice>
struct RawValues;

template <typename Choice, typename Raw>
struct RawValueCase {
    Choice choice;
    Raw rawValue;
};

template <typename Choice>
concept HasRawValues = requires
{
    RawValues<Choice>::table;
};

template <typename Choice>
concept HasStringRawValues = HasRawValues<Choice> &&
    std::same_as<std::remove_cvref_t<decltype(RawValues<Choice>::table[0].rawValue)>, std::string_view>;

template <HasRawValues Choice>
auto rawValue(Choice choice)
{
    const auto& table = RawValues<Choice>::table;
    const auto found = std::find_if(table.begin(), table.end(),
                                    [choice](const auto& entry) { return entry.choice == choice; });
    // A value cast from outside the table has no raw value of its own: an empty string, or its number.
    if constexpr (HasStringRawValues<Choice>)
        return found == table.end()
                   ? QString()
                   : QString::fromLatin1(found->rawValue.data(), qsizetype(found->rawValue.size()));
    else
        return found == table.end() ? qint64(static_cast<std::underlying_type_t<Choice>>(choice))
                                    : qint64(found->rawValue);
}

// The case with this raw value; none for a raw value outside the table.
template <HasRawValues Choice>
requires(!HasStringRawValues<Choice>) std::optional<Choice> fromRawValue(qint64 raw)
{
    for (const auto& entry : RawValues<Choice>::table)
        if (entry.rawValue == raw)
            return entry.choice;
    return std::nullopt;
}

template <HasStringRawValues Choice>
std::optional<Choice> fromRawValue(const QString& raw)
{
    for (const auto& entry : RawValues<Choice>::table)
        if (raw == QLatin1String(entry.rawValue.data(), qsizetype(entry.rawValue.size())))
            return entry.choice;
    return std::nullopt;
}

// The serial form: the raw value alone.
template <HasRawValues Choice>
nlohmann::ordered_json rawValueJson(Choice choice)
{
    if constexpr (HasStringRawValues<Choice>)
        return rawValue(choice).toStdString();
    else
        return rawValue(choice);
}

// Reads the raw value; one outside the table is data corrupted.
template <HasRawValues Choice>
platform::Result<Choice> decodeRawValue(const platform::JsonDecoder& decoder)
{
    using Raw = std::conditional_t<HasStringRawValues<Choice>, QString, qint64>;
    const platform::Result<Raw> raw = decoder.value<Raw>();
    if (!raw)
        return raw.error();
    const std::optional<Choice> choice = fromRawValue<Choice>(*raw);
    if (!choice)
        return decoder.dataCorruptedError(
            platform::format(QStringLiteral("%@ is not a valid value at %@."), *raw, decoder.codingPath()));
    return *choice;
}

// decodeRawValue() of the value under key.
template <HasRawValues Choice>
platform::Result<Choice> decodeRawValue(const platform::JsonDecoder& decoder, const QString& key)
{
    const platform::Result<platform::JsonDecoder> member = decoder.decode<platform::JsonDecoder>(key);
    if (!member)
        return member.error();
    return decodeRawValue<Choice>(*member);
}
