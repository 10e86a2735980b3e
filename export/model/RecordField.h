#pragma once

#include "export/model/RawValue.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QString>
#include <type_traits>

// A required member of a keyed record: an enumeration by its raw value, a type with a fromJson()
// reader, or a plain value of the decoder (bool, qint64, QString, ...).
template <typename T>
platform::Result<T> decodeField(const platform::JsonDecoder& record, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if constexpr (HasRawValues<T>)
        return decodeRawValue<T>(record, name);
    else if constexpr (requires(const platform::JsonDecoder& decoder) { T::fromJson(decoder); }) {
        const platform::Result<platform::JsonDecoder> member = record.decode<platform::JsonDecoder>(name);
        if (!member)
            return member.error();
        return T::fromJson(*member);
    } else
        return record.decode<T>(name);
}

// The coding path of a member, as the decoder writes it.
inline QString memberCodingPath(const QString& codingPath, const char* key)
{
    return codingPath.isEmpty() ? QString::fromLatin1(key)
                                : codingPath + QLatin1Char('.') + QLatin1String(key);
}
