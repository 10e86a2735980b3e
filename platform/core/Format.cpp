/*
 * Turns a format string and a list of typed arguments into text. formatArguments() copies the
 * plain text through and, at a percent sign, has parseConversion() read the flags, width,
 * precision and kind into a Conversion. formatOne() then picks the reading of the argument that
 * the kind asks for and hands it to the integer, real or text formatter. These meet in pad(),
 * which joins sign, fill and body, so a sign or prefix stays apart from the digits until then.
 */
#include "platform/core/Format.h"

#include "platform/core/Error.h"
#include "platform/core/Saturated.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace platform {

// Being no template, this overload wins over the unsigned one for a bool, so true is held as the
// signed number 1 and prints as 1.
FormatArgument::FormatArgument(bool value)
    : m_value(static_cast<qint64>(value))
{}

FormatArgument::FormatArgument(double value)
    : m_value(value)
{}

FormatArgument::FormatArgument(float value)
    : m_value(static_cast<double>(value))
{}

FormatArgument::FormatArgument(const QString& value)
    : m_value(value)
{}

// The bytes are read as UTF-8; a null pointer gives an empty text.
FormatArgument::FormatArgument(const char* value)
    : m_value(QString::fromUtf8(value))
{}

// A number in a variant is held as its text, so %d has to parse it back: a variant of 42 becomes
// "42" and then 42 again. A variant with no text form gives an empty text.
FormatArgument::FormatArgument(const QVariant& value)
    : m_value(value.toString())
{}

FormatArgument::FormatArgument(const Error& value)
    : m_value(value.localizedDescription())
{}

// Text that is not a whole number reads as 0. An unsigned value above the signed range keeps its
// bits, so the largest quint64 reads as -1.
qint64 FormatArgument::toSigned() const
{
    return std::visit(
        [](const auto& v) -> qint64 {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v.toLongLong();
            else if constexpr (std::is_same_v<V, double>)
                return saturated<qint64>(v);
            else
                return static_cast<qint64>(v);
        },
        m_value);
}

// A negative integer keeps its bits: -1 under %x gives sixteen f digits, however narrow the
// argument's own type was, because the constructor widened it to 64 bits.
quint64 FormatArgument::toUnsigned() const
{
    return std::visit(
        [](const auto& v) -> quint64 {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v.toULongLong();
            else if constexpr (std::is_same_v<V, double>)
                return saturated<quint64>(v);
            else
                return static_cast<quint64>(v);
        },
        m_value);
}

// Integers beyond 2^53 are rounded to a double that can hold them; text that is no number gives 0.
double FormatArgument::toReal() const
{
    return std::visit(
        [](const auto& v) -> double {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v.toDouble();
            else
                return static_cast<double>(v);
        },
        m_value);
}

// A real is written with QString::number()'s default of six significant digits, so 1234567.0 under
// %@ gives 1.23457e+06.
QString FormatArgument::toText() const
{
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v;
            else
                return QString::number(v);
        },
        m_value);
}

namespace {

// What one conversion asks for. The position counts from 1, and a width of 0 means no padding. The
// precision is optional because an explicit 0 differs from none: %.0f drops the decimals while %f
// writes six.
struct Conversion {
    std::optional<int> position;
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    bool alternate = false;
    int width = 0;
    std::optional<int> precision;
    QChar kind;
};

// Widths and precisions are clamped, so a hostile format cannot ask for gigabytes of padding.
constexpr int maximumWidth = 100000;

// Clamping at each digit, not at the end, keeps the product within an int: the largest step is
// 100000 * 10 + 9. So 250000 goes 2, 25, 250, 2500, 25000 and then 100000. Without a digit the
// result is 0 and index stays put.
int readNumber(const QString& text, qsizetype& index)
{
    int number = 0;
    while (index < text.size() && text[index].isDigit())
        number = std::min(maximumWidth, number * 10 + text[index++].digitValue());
    return number;
}

// Parses the conversion after a '%' at index; leaves index after it. Returns nothing when malformed.
std::optional<Conversion> parseConversion(const QString& text, qsizetype& index)
{
    Conversion conversion;
    const qsizetype start = index;
    const int leading = readNumber(text, index);
    // A number is a position only when a '$' follows it, as in %2$@. The test against start
    // demands at least one digit before the '$'.
    if (index < text.size() && text[index] == u'$' && index > start) {
        conversion.position = leading;
        ++index;
    } else {
        // The digits were flags or a width, so they are read again: in %08d the 0 must be seen as
        // the zero flag and the 8 as the width.
        index = start;
    }
    // Flags may come in any order and may repeat. An apostrophe is passed over without effect, and
    // the first character that is no flag ends the loop.
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'-')
            conversion.leftAlign = true;
        else if (c == u'+')
            conversion.plusSign = true;
        else if (c == u' ')
            conversion.spaceSign = true;
        else if (c == u'0')
            conversion.zeroPad = true;
        else if (c == u'#')
            conversion.alternate = true;
        else if (c != u'\'')
            break;
    }
    conversion.width = readNumber(text, index);
    // A point without digits counts as precision 0, since readNumber() then returns 0.
    if (index < text.size() && text[index] == u'.') {
        ++index;
        conversion.precision = readNumber(text, index);
    }
    // These have to be skipped before the kind is read, or %ld would take the l for its kind.
    static const QString lengthModifiers = QStringLiteral("hlqLzjt");
    while (index < text.size() && lengthModifiers.contains(text[index]))
        ++index;
    if (index >= text.size())
        return std::nullopt;
    conversion.kind = text[index++];
    return conversion;
}

// A minus outranks the plus flag, which outranks the space flag.
QString signPrefix(bool negative, const Conversion& conversion)
{
    if (negative)
        return QStringLiteral("-");
    if (conversion.plusSign)
        return QStringLiteral("+");
    if (conversion.spaceSign)
        return QStringLiteral(" ");
    return {};
}

// Zeros go between sign and body, blanks outside both: -42 with %06d has length 3 and fill 3,
// giving -00042. Left alignment outranks zero fill, and text already as long as the width is
// returned uncut.
QString pad(const QString& sign, QString body, const Conversion& conversion, bool zeroPadAllowed)
{
    const qsizetype length = sign.size() + body.size();
    if (length >= conversion.width)
        return sign + body;
    const qsizetype fill = conversion.width - length;
    if (conversion.leftAlign)
        return sign + body + QString(fill, u' ');
    if (conversion.zeroPad && zeroPadAllowed)
        return sign + QString(fill, u'0') + body;
    return QString(fill, u' ') + sign + body;
}

QString formatInteger(quint64 magnitude, bool negative, int base, bool upper, const Conversion& conversion)
{
    QString digits = QString::number(magnitude, base);
    if (upper)
        digits = digits.toUpper();
    if (conversion.precision) {
        // As in C, a zero with an explicit precision of 0 has no digits at all.
        if (*conversion.precision == 0 && magnitude == 0)
            digits.clear();
        if (digits.size() < *conversion.precision)
            digits.prepend(QString(*conversion.precision - digits.size(), u'0'));
    }
    QString sign = base == 10 ? signPrefix(negative, conversion) : QString();
    // The prefix travels as the sign so that zero fill lands behind it: 255 with %#06x gives
    // 0x00ff.
    if (conversion.alternate && magnitude != 0 && base == 16)
        sign = upper ? QStringLiteral("0X") : QStringLiteral("0x");
    return pad(sign, digits, conversion, !conversion.precision);
}

QString formatReal(double value, const Conversion& conversion)
{
    const bool upper = conversion.kind.isUpper();
    if (std::isnan(value))
        return pad({}, upper ? QStringLiteral("NAN") : QStringLiteral("nan"), conversion, false);
    // signbit() also sees the sign of negative zero, so -0.0 with %f gives -0.000000.
    const bool negative = std::signbit(value);
    if (std::isinf(value))
        return pad(signPrefix(negative, conversion), upper ? QStringLiteral("INF") : QStringLiteral("inf"),
                   conversion, false);
    const char kind = static_cast<char>(conversion.kind.toLower().toLatin1());
    // The cap keeps the output within the buffer below: the largest double has 309 digits before
    // the point, and with the point and 300 decimals that makes 610 characters.
    const int precision = std::min(conversion.precision.value_or(6), 300);
    const std::chars_format style =
        kind == 'f' ? std::chars_format::fixed
                    : (kind == 'e' ? std::chars_format::scientific : std::chars_format::general);
    std::array<char, 700> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value), style, precision);
    QString body = QString::fromLatin1(digits.data(), written.ptr - digits.data());
    if (upper)
        body = body.toUpper();
    return pad(signPrefix(negative, conversion), body, conversion, true);
}

QString formatText(QString text, const Conversion& conversion)
{
    if (conversion.precision && text.size() > *conversion.precision)
        text.truncate(*conversion.precision);
    return pad({}, text, conversion, false);
}

QString formatOne(const Conversion& conversion, const FormatArgument* argument)
{
    if (!argument)
        return {};
    switch (conversion.kind.unicode()) {
    case 'd':
    case 'i': {
        const qint64 value = argument->toSigned();
        // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude 2^63
        // does not fit in a qint64.
        const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
        return formatInteger(magnitude, value < 0, 10, false, conversion);
    }
    case 'u':
        return formatInteger(argument->toUnsigned(), false, 10, false, conversion);
    case 'x':
    case 'X':
        return formatInteger(argument->toUnsigned(), false, 16, conversion.kind == u'X', conversion);
    case 'o':
        return formatInteger(argument->toUnsigned(), false, 8, false, conversion);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return formatReal(argument->toReal(), conversion);
    case 'c':
        return pad({}, QString(QChar(static_cast<char16_t>(argument->toUnsigned()))), conversion, false);
    case 'p':
        // Width, flags and precision have no effect on a pointer.
        return QStringLiteral("0x") + QString::number(argument->toUnsigned(), 16);
    default: // '@', 's', 'S' and anything unknown
        return formatText(argument->toText(), conversion);
    }
}

} // namespace

QString formatArguments(const QString& formatString, std::span<const FormatArgument> arguments)
{
    QString result;
    result.reserve(formatString.size() + 16 * qsizetype(arguments.size()));
    size_t nextArgument = 0;
    qsizetype index = 0;
    while (index < formatString.size()) {
        const qsizetype percent = formatString.indexOf(u'%', index);
        if (percent < 0) {
            result += QStringView(formatString).mid(index);
            break;
        }
        result += QStringView(formatString).mid(index, percent - index);
        index = percent + 1;
        if (index < formatString.size() && formatString[index] == u'%') {
            result += u'%';
            ++index;
            continue;
        }
        const std::optional<Conversion> conversion = parseConversion(formatString, index);
        // The text ended before a kind, as in "50%", so the rest is kept as written, percent sign
        // included.
        if (!conversion) {
            result += QStringView(formatString).mid(percent);
            break;
        }
        // A positional conversion leaves the running count alone: in "%2$@ %@" the second
        // conversion takes the first argument. Position 0 wraps to a huge index and so finds no
        // argument.
        const size_t position = conversion->position ? size_t(*conversion->position - 1) : nextArgument++;
        const FormatArgument* argument = position < arguments.size() ? &arguments[position] : nullptr;
        result += formatOne(*conversion, argument);
    }
    return result;
}

} // namespace platform
