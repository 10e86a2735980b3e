/*
 * Reads JSON in two passes and hands out typed views of the result. parse() first streams the text
 * through NestingCheck, which builds no tree, and builds the document once the depth is known to
 * be within bounds. A JsonDecoder is then a shared hold on that document, a pointer to one value
 * in it and the path to that value. Reading a member or element makes a new decoder with a longer
 * path, and the value readers check the JSON type before converting, so a failure can name its
 * place.
 */
#include "platform/core/JsonDecoder.h"

#include "platform/core/Format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform {

namespace {

// The Cocoa code is coarser than the kind, so the kind travels in the user info as an int, from
// which decodingErrorKind() restores it.
Error decodingError(DecodingErrorKind kind, const QString& codingPath, const QString& description)
{
    const bool notFound = kind == DecodingErrorKind::keyNotFound || kind == DecodingErrorKind::valueNotFound;
    return Error(CocoaErrorDomain, notFound ? CoderValueNotFoundError : CoderReadCorruptError,
                 {{LocalizedDescriptionKey, description},
                  {DecodingErrorKindKey, static_cast<int>(kind)},
                  {CodingPathErrorKey, codingPath}});
}

QString displayPath(const QString& codingPath)
{
    return codingPath.isEmpty() ? QStringLiteral("the top level") : codingPath;
}

// The dot is left out at the top level: "items" stays "items", while "volume" below "items[2]"
// gives "items[2].volume".
QString memberPath(const QString& codingPath, const QString& key)
{
    return codingPath.isEmpty() ? key : codingPath + QLatin1Char('.') + key;
}

// Reads the text without building it and stops at the first container nested deeper than the bound,
// keeping the path to it. The parser itself is iterative, so this pass is safe at any depth.
class NestingCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit NestingCheck(int maximumDepth)
        : m_maximumDepth(static_cast<std::size_t>(maximumDepth))
    {}

    bool tooDeep() const { return m_tooDeep; }

    // Joins the open levels from the outermost inward. After {"a":[1,[ is refused at its last
    // bracket, the levels are an object at key a and an array at index 1, which gives a[1].
    QString path() const
    {
        QString path;
        for (const Level& level : m_levels) {
            if (level.isArray)
                path += format(QStringLiteral("[%lu]"), level.index);
            else
                path = memberPath(path, QString::fromStdString(level.key));
        }
        return path;
    }

    // Returning true lets the parse go on. A scalar is finished as soon as it is reported, so it
    // is counted at once; a container is counted when it closes.
    bool null() override { return element(); }
    bool boolean(bool) override { return element(); }
    bool number_integer(number_integer_t) override { return element(); }
    bool number_unsigned(number_unsigned_t) override { return element(); }
    bool number_float(number_float_t, const string_t&) override { return element(); }
    bool string(string_t&) override { return element(); }
    bool binary(binary_t&) override { return element(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& key) override
    {
        // A key is reported inside an open object, so there is a level to store it in.
        m_levels.back().key = key;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    // Stops the parse with m_tooDeep still false, which is how parse() tells bad syntax from
    // excess depth.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override
    {
        return false;
    }

private:
    // An array's index counts its finished elements, so it is the index of the one being read.
    struct Level {
        bool isArray = false;
        std::size_t index = 0;
        std::string key;
    };

    // Counts a finished value in the array around it. Objects are left alone, as their place is
    // told by the key.
    bool element()
    {
        if (!m_levels.empty() && m_levels.back().isArray)
            ++m_levels.back().index;
        return true;
    }

    bool open(bool isArray)
    {
        // Tested before the push, so m_levels still holds the path to the refused container and
        // not the container itself. With a bound of 512, level 512 is accepted and level 513
        // refused.
        if (m_levels.size() == m_maximumDepth) {
            m_tooDeep = true;
            return false;
        }
        m_levels.push_back({isArray, 0, {}});
        return true;
    }

    bool close()
    {
        // The closed level must go first, so that the count is added to the container around it.
        m_levels.pop_back();
        element();
        return true;
    }

    const std::size_t m_maximumDepth;
    // The containers open at this point of the text, outermost first; empty at the top level.
    std::vector<Level> m_levels;
    bool m_tooDeep = false;
};

} // namespace

Result<JsonDecoder> JsonDecoder::parse(const QByteArray& bytes)
{
    // This pass has to come before the tree is built, so that too deep a document is refused
    // without one.
    NestingCheck check(maximumDepth);
    if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &check)) {
        if (check.tooDeep())
            return decodingError(DecodingErrorKind::dataCorrupted, check.path(),
                                 format(QStringLiteral("The data is nested more than %d levels deep at %@."),
                                        maximumDepth, displayPath(check.path())));
        return decodingError(DecodingErrorKind::dataCorrupted, {},
                             QStringLiteral("The data isn\u2019t valid JSON."));
    }
    // With exceptions turned off, a failed parse comes back as a discarded value, which is tested
    // next.
    nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return decodingError(DecodingErrorKind::dataCorrupted, {},
                             QStringLiteral("The data isn\u2019t valid JSON."));
    return JsonDecoder(std::move(value));
}

// m_value is set from m_document, so m_document must stay declared before it. The pointer leads to
// the shared heap object, not into the decoder, and so stays valid when the decoder is copied or
// moved.
JsonDecoder::JsonDecoder(nlohmann::json value, const QString& codingPath)
    : m_document(std::make_shared<const nlohmann::json>(std::move(value)))
    , m_value(m_document.get())
    , m_codingPath(codingPath)
{}

// The value must lie inside the document, whose shared ownership keeps the pointer to it valid.
JsonDecoder::JsonDecoder(std::shared_ptr<const nlohmann::json> document, const nlohmann::json& value,
                         const QString& codingPath)
    : m_document(std::move(document))
    , m_value(&value)
    , m_codingPath(codingPath)
{}

Result<JsonDecoder> JsonDecoder::requiredMember(const QString& key) const
{
    const Result<std::optional<JsonDecoder>> member = optionalMember(key);
    if (!member)
        return member.error();
    if (!member->has_value()) {
        const QString path = memberPath(m_codingPath, key);
        // optionalMember() reports a missing key and a null alike, so the object is asked again to
        // choose the kind of error. It is known to be an object here, since another type has
        // already returned an error.
        const bool present = m_value->contains(key.toStdString());
        return decodingError(present ? DecodingErrorKind::valueNotFound : DecodingErrorKind::keyNotFound,
                             path, format(QStringLiteral("No value for the key \u201c%@\u201d."), path));
    }
    return **member;
}

// The path is built before the bounds test because the error needs it too: index 2 of "items" is
// reported as "items[2]".
Result<JsonDecoder> JsonDecoder::element(qsizetype index) const
{
    if (!m_value->is_array())
        return typeMismatch("an array");
    const QString path = format(QStringLiteral("%@[%ld]"), m_codingPath, index);
    if (index < 0 || static_cast<std::size_t>(index) >= m_value->size())
        return decodingError(
            DecodingErrorKind::valueNotFound, path,
            format(QStringLiteral("No value at %@: the array has %lu elements."), path, m_value->size()));
    return JsonDecoder(m_document, (*m_value)[static_cast<std::size_t>(index)], path);
}

Error JsonDecoder::dataCorruptedError(const QString& description) const
{
    return decodingError(DecodingErrorKind::dataCorrupted, m_codingPath, description);
}

// An error without the kind entry, such as one from invalidValueError(), gives none.
std::optional<DecodingErrorKind> decodingErrorKind(const Error& error)
{
    const QVariant kind = error.userInfoValue(DecodingErrorKindKey);
    if (!kind.isValid())
        return std::nullopt;
    return static_cast<DecodingErrorKind>(kind.toInt());
}

Error invalidValueError(const QString& codingPath, const QString& description)
{
    return Error(CocoaErrorDomain, CoderInvalidValueError,
                 {{LocalizedDescriptionKey, description}, {CodingPathErrorKey, codingPath}});
}

// Absence is a success with an empty optional; asking a value that is no object for a member is an
// error.
Result<std::optional<JsonDecoder>> JsonDecoder::optionalMember(const QString& key) const
{
    if (!m_value->is_object())
        return typeMismatch("an object");
    const auto found = m_value->find(key.toStdString());
    if (found == m_value->end() || found->is_null())
        return std::optional<JsonDecoder>();
    return std::optional<JsonDecoder>(JsonDecoder(m_document, *found, memberPath(m_codingPath, key)));
}

Result<bool> JsonDecoder::boolValue() const
{
    if (!m_value->is_boolean())
        return typeMismatch("a boolean");
    return m_value->get<bool>();
}

// The minimum is expected to be no higher than 0 and the maximum no lower, as value() passes them,
// because the unsigned branch tests the maximum alone.
Result<qint64> JsonDecoder::integerValue(qint64 minimum, qint64 maximum) const
{
    // The parser stores non-negative integers as unsigned, so this branch comes first: read as
    // signed, 18446744073709551615 would turn into -1. For an int, 3000000000 exceeds 2147483647
    // and is out of range.
    if (m_value->is_number_unsigned()) {
        const auto value = m_value->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(maximum))
            return outOfRange("an integer");
        return static_cast<qint64>(value);
    }
    // A number written as 1.0 is stored as a float and is refused here, although its value is
    // whole.
    if (!m_value->is_number_integer())
        return typeMismatch("an integer");
    const auto value = m_value->get<std::int64_t>();
    if (value < minimum || value > maximum)
        return outOfRange("an integer");
    return static_cast<qint64>(value);
}

// Integers count as numbers too, so 3 reads as 3.0; those beyond 2^53 may be rounded.
Result<double> JsonDecoder::doubleValue() const
{
    if (!m_value->is_number())
        return typeMismatch("a number");
    return m_value->get<double>();
}

Result<float> JsonDecoder::floatValue() const
{
    const Result<double> value = doubleValue();
    if (!value)
        return value.error();
    // Tested before narrowing, because converting a double beyond the float range is undefined:
    // 1e39 is refused. Values within range are rounded to a float.
    if (std::abs(*value) > std::numeric_limits<float>::max())
        return outOfRange("a float");
    return static_cast<float>(*value);
}

Result<QString> JsonDecoder::stringValue() const
{
    if (!m_value->is_string())
        return typeMismatch("a string");
    return QString::fromStdString(m_value->get_ref<const std::string&>());
}

// The decoders keep the array's order and share the document, so they may outlive this one.
Result<QList<JsonDecoder>> JsonDecoder::elements() const
{
    if (!m_value->is_array())
        return typeMismatch("an array");
    QList<JsonDecoder> result;
    result.reserve(static_cast<qsizetype>(m_value->size()));
    for (std::size_t index = 0; index < m_value->size(); ++index)
        result.append(JsonDecoder(m_document, (*m_value)[index],
                                  format(QStringLiteral("%@[%lu]"), m_codingPath, index)));
    return result;
}

// The expected type is a phrase with its article, as it is set into the sentence: "The value at
// items[2].volume is not a number."
Error JsonDecoder::typeMismatch(const char* expected) const
{
    return decodingError(
        DecodingErrorKind::typeMismatch, m_codingPath,
        format(QStringLiteral("The value at %@ is not %@."), displayPath(m_codingPath), expected));
}

Error JsonDecoder::outOfRange(const char* kind) const
{
    return decodingError(
        DecodingErrorKind::dataCorrupted, m_codingPath,
        format(QStringLiteral("The number at %@ does not fit in %@."), displayPath(m_codingPath), kind));
}

} // namespace platform
