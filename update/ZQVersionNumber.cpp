/*
 * Reads version text into numbers and a suffix, and puts the results in order. Parsing runs a
 * Scanner over the lowercased text and rebuilds one normal spelling from what it read; text that
 * does not fit is kept whole as free form. Comparison goes through format, numbers, suffix kind
 * and suffix number and ends on that spelling, which is all that equality looks at. The hash mixes
 * the same fields, so a new field has to enter the spelling, the comparison and the hash together.
 */
#include "update/ZQVersionNumber.h"

#include <QHash>
#include <limits>

namespace {

// Brings a difference of any size to -1, 0 or 1, since QString::compare promises only the sign.
int sign(qint64 value)
{
    return (value > 0) - (value < 0);
}

// Compares without subtracting: for unsigned values 1 - 2 would wrap to a huge positive number.
template <typename T>
int compareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Reads the lowercased text token by token, skipping white space and line breaks before each token.
class Scanner {
public:
    explicit Scanner(const QString& text)
        : m_text(text)
    {}

    std::optional<quint64> scanInteger()
    {
        skipBlanks();
        qsizetype end = m_position;
        quint64 value = 0;
        constexpr quint64 limit = std::numeric_limits<qint64>::max();
        for (; end < m_text.size() && m_text[end].isDigit(); ++end) {
            const quint64 digit = static_cast<quint64>(m_text[end].digitValue());
            // The test comes before the multiplication, so nothing wraps. After 922337203685477580
            // a digit 7 still fits and gives the limit exactly; a digit 8 does not fit and gives
            // the limit too, where further digits leave it.
            value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        }
        if (end == m_position)
            return std::nullopt;
        m_position = end;
        return value;
    }

    bool scanString(QChar expected)
    {
        skipBlanks();
        if (m_position >= m_text.size() || m_text[m_position] != expected)
            return false;
        ++m_position;
        return true;
    }

    QString scanUpToDigit()
    {
        skipBlanks();
        const qsizetype start = m_position;
        while (m_position < m_text.size() && !m_text[m_position].isDigit())
            ++m_position;
        return m_text.mid(start, m_position - start);
    }

    bool isAtEnd()
    {
        skipBlanks();
        return m_position >= m_text.size();
    }

private:
    void skipBlanks()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    // A copy, because the parser passes in the temporary that toLower() returns.
    const QString m_text;
    qsizetype m_position = 0;
};

struct SuffixName {
    const char16_t* text;
    ZQVersionNumber::Suffix kind;
    const char16_t* normalised;
};

// Spellings of one kind share a normalised text, so 1.0rc1 and 1.0fc1 become equal. Entries must
// be lowercase, as the scanned text is.
constexpr SuffixName knownSuffixes[] = {
    {u"d", ZQVersionNumber::DevelopmentSuffix, u"d"},
    {u"dev", ZQVersionNumber::DevelopmentSuffix, u"d"},
    {u"a", ZQVersionNumber::AlphaSuffix, u"a"},
    {u"alpha", ZQVersionNumber::AlphaSuffix, u"a"},
    {u"b", ZQVersionNumber::BetaSuffix, u"b"},
    {u"beta", ZQVersionNumber::BetaSuffix, u"b"},
    {u"fc", ZQVersionNumber::ReleaseCandidateSuffix, u"fc"},
    {u"rc", ZQVersionNumber::ReleaseCandidateSuffix, u"fc"},
};

} // namespace

// Only the major number is required: "7" reads as 7.0. A point must be followed by a number, so
// "1." gives none, as does "v1.2".
std::optional<ZQVersionNumber> ZQVersionNumber::parseAsMajorMinorPatch(const QString& string)
{
    Scanner scanner(string.toLower());
    ZQVersionNumber number;
    const std::optional<quint64> major = scanner.scanInteger();
    if (!major)
        return std::nullopt;
    number.m_major = *major;
    if (scanner.scanString(u'.')) {
        const std::optional<quint64> minor = scanner.scanInteger();
        if (!minor)
            return std::nullopt;
        number.m_minor = *minor;
        if (scanner.scanString(u'.')) {
            const std::optional<quint64> patch = scanner.scanInteger();
            if (!patch)
                return std::nullopt;
            number.m_patch = *patch;
        }
    }
    const QString suffixText = scanner.scanUpToDigit().trimmed();
    if (!suffixText.isEmpty()) {
        number.m_suffix = OtherSuffix;
        number.m_suffixString = suffixText;
        for (const SuffixName& known : knownSuffixes) {
            if (suffixText == QStringView(known.text)) {
                number.m_suffix = known.kind;
                number.m_suffixString = QString::fromUtf16(known.normalised);
            }
        }
        number.m_suffixVersion = scanner.scanInteger().value_or(0);
    }
    // Text left after the suffix number refuses the whole string, as in 1.0b3x or 1.2.3.4.5.
    if (!scanner.isAtEnd())
        return std::nullopt;
    number.m_format = MajorMinorPatch;
    number.m_stringValue = QString::number(number.m_major) + u'.' + QString::number(number.m_minor);
    // A suffix that starts with a point would read back as the patch number without one written.
    const bool suffixStartsWithPoint = number.m_suffixString && number.m_suffixString->startsWith(u'.');
    if (number.m_patch != 0 || suffixStartsWithPoint)
        number.m_stringValue += u'.' + QString::number(number.m_patch);
    if (number.m_suffixString)
        number.m_stringValue += *number.m_suffixString;
    if (number.m_suffixVersion != 0)
        number.m_stringValue += QString::number(number.m_suffixVersion);
    return number;
}

ZQVersionNumber ZQVersionNumber::versionNumberWithString(const QString& string)
{
    if (std::optional<ZQVersionNumber> number = parseAsMajorMinorPatch(string))
        return *number;
    ZQVersionNumber number;
    number.m_stringValue = string.toLower();
    return number;
}

int ZQVersionNumber::compare(const ZQVersionNumber& other) const
{
    // Free text ranks above every numbered version, because FreeForm has the larger value.
    if (m_format != other.m_format)
        return compareValues(m_format, other.m_format);
    if (m_format == FreeForm)
        return sign(m_stringValue.compare(other.m_stringValue));
    for (const auto& [mine, theirs] : {std::pair{m_major, other.m_major}, std::pair{m_minor, other.m_minor},
                                       std::pair{m_patch, other.m_patch}}) {
        if (mine != theirs)
            return compareValues(mine, theirs);
    }
    // The enum's values give the order: 1.2b4 is older than 1.2fc1, and 1.2 without a suffix is
    // newer than both.
    if (m_suffix != other.m_suffix)
        return compareValues(m_suffix, other.m_suffix);
    if (m_suffix == OtherSuffix) {
        if (const int texts =
                sign(m_suffixString.value_or(QString()).compare(other.m_suffixString.value_or(QString())));
            texts != 0)
            return texts;
    }
    if (m_suffixVersion != other.m_suffixVersion)
        return compareValues(m_suffixVersion, other.m_suffixVersion);
    // Numbered versions whose fields are all equal also have equal spellings, so 0 here agrees
    // with operator==.
    return sign(m_stringValue.compare(other.m_stringValue));
}

size_t ZQVersionNumber::hash() const
{
    if (m_format == FreeForm)
        return qHash(m_stringValue);
    return static_cast<size_t>(m_major ^ m_minor ^ m_patch ^ m_suffix ^ m_suffixVersion) ^
           qHash(m_suffixString.value_or(QString())) ^ 0x5555;
}
