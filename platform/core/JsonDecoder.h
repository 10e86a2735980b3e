#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

namespace platform {

inline constexpr qint64 CoderReadCorruptError = 4864;
inline constexpr qint64 CoderValueNotFoundError = 4865;
inline constexpr qint64 CoderInvalidValueError = 4866;

// What went wrong in reading, beside the Cocoa code (which joins the first two and the last two): a key
// that is absent, a null or an array too short where a value is required, a value of another JSON type,
// a value of the right type that means nothing (out of range, not a raw value, text of the wrong shape).
enum class DecodingErrorKind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

// User-info keys of a decoding error: its kind (an int of DecodingErrorKind) and the coding path of the
// value that failed ("" for the top level).
inline const QString DecodingErrorKindKey = QStringLiteral("DecodingErrorKind");
inline const QString CodingPathErrorKey = QStringLiteral("CodingPath");

// The kind of a decoding error of this decoder; none for any other error.
std::optional<DecodingErrorKind> decodingErrorKind(const Error& error);
// An encoding error: a value that has no serial form (a number that is not finite, a date out of range),
// with the coding path where it stands.
Error invalidValueError(const QString& codingPath, const QString& description);

// Strict reading of a JSON value. A missing key, null where a value is required, a value of another
// JSON type (a boolean is no number, a fraction no integer) or a number out of range is an Error in
// the Cocoa domain whose description names the path of the value, such as "items[2].volume".
// Values: bool, int, qint64, double, float, QString, JsonDecoder (any value, read further) and
// QList<JsonDecoder> (the elements of an array).
//
// A decoder of a member or element shares its document instead of copying the subtree, so reading is
// not recursive in the depth of the data.
class JsonDecoder {
public:
    // Deeper nesting than any real document has; parse() refuses it, naming where it starts, before a
    // recursive copy, comparison or dump could meet it.
    static constexpr int maximumDepth = 512;

    static Result<JsonDecoder> parse(const QByteArray& bytes);

    explicit JsonDecoder(nlohmann::json value, const QString& codingPath = {});

    QString codingPath() const { return m_codingPath; }
    const nlohmann::json& json() const { return *m_value; }

    // The element at index of this array; value not found when the array is shorter.
    Result<JsonDecoder> element(qsizetype index) const;
    // A value of the right type that this decoder's reader cannot use, at this decoder's path; the
    // description says why.
    Error dataCorruptedError(const QString& description) const;

    template <typename T>
    Result<T> value() const;

    // The value of a key of this object; the key must be present and not null.
    template <typename T>
    Result<T> decode(const QString& key) const
    {
        const Result<JsonDecoder> member = requiredMember(key);
        if (!member)
            return member.error();
        return member->template value<T>();
    }

    // Like decode(), except that a missing key or null reads as none.
    template <typename T>
    Result<std::optional<T>> decodeIfPresent(const QString& key) const
    {
        const Result<std::optional<JsonDecoder>> member = optionalMember(key);
        if (!member)
            return member.error();
        if (!member->has_value())
            return std::optional<T>();
        Result<T> decoded = (*member)->template value<T>();
        if (!decoded)
            return decoded.error();
        return std::optional<T>(std::move(decoded).value());
    }

private:
    JsonDecoder(std::shared_ptr<const nlohmann::json> document, const nlohmann::json& value,
                const QString& codingPath);

    Result<JsonDecoder> requiredMember(const QString& key) const;
    Result<std::optional<JsonDecoder>> optionalMember(const QString& key) const;

    Result<bool> boolValue() const;
    Result<qint64> integerValue(qint64 minimum, qint64 maximum) const;
    Result<double> doubleValue() const;
    Result<float> floatValue() const;
    Result<QString> stringValue() const;
    Result<QList<JsonDecoder>> elements() const;
    Error typeMismatch(const char* expected) const;
    Error outOfRange(const char* kind) const;

    std::shared_ptr<const nlohmann::json> m_document;
    const nlohmann::json* m_value;
    QString m_codingPath;
};

template <typename T>
Result<T> JsonDecoder::value() const
{
    if constexpr (std::is_same_v<T, bool>)
        return boolValue();
    else if constexpr (std::is_same_v<T, int>) {
        const Result<qint64> integer =
            integerValue(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!integer)
            return integer.error();
        return static_cast<int>(*integer);
    } else if constexpr (std::is_same_v<T, qint64>)
        return integerValue(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    else if constexpr (std::is_same_v<T, double>)
        return doubleValue();
    else if constexpr (std::is_same_v<T, float>)
        return floatValue();
    else if constexpr (std::is_same_v<T, QString>)
        return stringValue();
    else if constexpr (std::is_same_v<T, JsonDecoder>)
        return *this;
    else if constexpr (std::is_same_v<T, QList<JsonDecoder>>)
        return elements();
    else
        static_assert(!sizeof(T), "JsonDecoder cannot read this type");
}

} // namespace platform
