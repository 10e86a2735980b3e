#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <concepts>
#include <span>
#include <variant>

namespace platform {

class Error;

// One argument of format(): an integer, a real or a text; anything else is given as its text.
class FormatArgument {
public:
    template <std::signed_integral T>
    FormatArgument(T value)
        : m_value(static_cast<qint64>(value))
    {}
    template <std::unsigned_integral T>
    FormatArgument(T value)
        : m_value(static_cast<quint64>(value))
    {}
    FormatArgument(bool value);
    FormatArgument(double value);
    FormatArgument(float value);
    FormatArgument(const QString& value);
    FormatArgument(const char* value);
    FormatArgument(const QVariant& value);
    FormatArgument(const Error& value);

    qint64 toSigned() const;
    quint64 toUnsigned() const;
    double toReal() const;
    QString toText() const;

private:
    std::variant<qint64, quint64, double, QString> m_value;
};

// printf-style formatting with the object conversion %@: flags, width, precision, length modifiers
// (which only describe the C type and are otherwise ignored) and positional arguments ("%2$@").
// A conversion without an argument formats as nothing; extra arguments are ignored. A real for an
// integer conversion (%d %u %x %o %c) is truncated toward zero and saturates at the range of the
// conversion's type (qint64, or quint64 for the unsigned ones, so -1.0 gives 0); NaN gives 0.
QString formatArguments(const QString& formatString, std::span<const FormatArgument> arguments);

template <typename... Arguments>
QString format(const QString& formatString, const Arguments&... arguments)
{
    const std::array<FormatArgument, sizeof...(Arguments)> list{FormatArgument(arguments)...};
    return formatArguments(formatString, list);
}

} // namespace platform
