#include "platform/core/JsonDecoder.h"

#include "platform/core/Format.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

namespace {

Error decodingError(qint64 code, const QString& description)
{
    return Error(CocoaErrorDomain, code, {{LocalizedDescriptionKey, description}});
}

QString displayPath(const QString& codingPath)
{
    return codingPath.isEmpty() ? QStringLiteral("the top level") : codingPath;
}

} // namespace

Result<JsonDecoder> JsonDecoder::parse(const QByteArray& bytes)
{
    nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return decodingError(CoderReadCorruptError, QStringLiteral("The data isn\u2019t valid JSON."));
    return JsonDecoder(std::move(value));
}

JsonDecoder::JsonDecoder(nlohmann::json value, const QString& codingPath)
    : m_value(std::move(value))
    , m_codingPath(codingPath)
{}

Result<JsonDecoder> JsonDecoder::requiredMember(const QString& key) const
{
    const Result<std::optional<JsonDecoder>> member = optionalMember(key);
    if (!member)
        return member.error();
    if (!member->has_value()) {
        const QString path = m_codingPath.isEmpty() ? key : m_codingPath + QLatin1Char('.') + key;
        return decodingError(CoderValueNotFoundError,
                             format(QStringLiteral("No value for the key \u201c%@\u201d."), path));
    }
    return **member;
}

Result<std::optional<JsonDecoder>> JsonDecoder::optionalMember(const QString& key) const
{
    if (!m_value.is_object())
        return typeMismatch("an object");
    const auto found = m_value.find(key.toStdString());
    if (found == m_value.end() || found->is_null())
        return std::optional<JsonDecoder>();
    const QString path = m_codingPath.isEmpty() ? key : m_codingPath + QLatin1Char('.') + key;
    return std::optional<JsonDecoder>(JsonDecoder(*found, path));
}

Result<bool> JsonDecoder::boolValue() const
{
    if (!m_value.is_boolean())
        return typeMismatch("a boolean");
    return m_value.get<bool>();
}

Result<qint64> JsonDecoder::integerValue(qint64 minimum, qint64 maximum) const
{
    if (m_value.is_number_unsigned()) {
        const auto value = m_value.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(maximum))
            return typeMismatch("an integer in range");
        return static_cast<qint64>(value);
    }
    if (!m_value.is_number_integer())
        return typeMismatch("an integer");
    const auto value = m_value.get<std::int64_t>();
    if (value < minimum || value > maximum)
        return typeMismatch("an integer in range");
    return static_cast<qint64>(value);
}

Result<double> JsonDecoder::doubleValue() const
{
    if (!m_value.is_number())
        return typeMismatch("a number");
    return m_value.get<double>();
}

Result<float> JsonDecoder::floatValue() const
{
    const Result<double> value = doubleValue();
    if (!value)
        return value.error();
    if (std::abs(*value) > std::numeric_limits<float>::max())
        return typeMismatch("a number in the range of a float");
    return static_cast<float>(*value);
}

Result<QString> JsonDecoder::stringValue() const
{
    if (!m_value.is_string())
        return typeMismatch("a string");
    return QString::fromStdString(m_value.get_ref<const std::string&>());
}

Result<QList<JsonDecoder>> JsonDecoder::elements() const
{
    if (!m_value.is_array())
        return typeMismatch("an array");
    QList<JsonDecoder> result;
    result.reserve(static_cast<qsizetype>(m_value.size()));
    for (std::size_t index = 0; index < m_value.size(); ++index)
        result.append(JsonDecoder(m_value[index], format(QStringLiteral("%@[%lu]"), m_codingPath, index)));
    return result;
}

Error JsonDecoder::typeMismatch(const char* expected) const
{
    return decodingError(CoderReadCorruptError, format(QStringLiteral("The value at %@ is not %@."),
                                                       displayPath(m_codingPath), expected));
}

} // namespace platform
