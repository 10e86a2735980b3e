/*
 * Turns a line edit's text into numbers and back through a locale. Both setters format their value
 * and pass it to setShownText(), which decides whether the user's own text may stay; the getters
 * parse the current text anew, so no number is stored beside it.
 */
#include "platform/ui/NumberField.h"

#include <cmath>

namespace platform {

NumberField::NumberField(QWidget* parent)
    : QLineEdit(parent)
{
    // textEdited comes from the user's edits only; setText() does not emit it.
    connect(this, &QLineEdit::textEdited, this, [this] { sendAction(); });
}

qint64 NumberField::integerValue() const
{
    const double value = std::trunc(doubleValue());
    // 2^63 is the first double past the range.
    if (value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return 0;
    return qint64(value);
}

void NumberField::setDoubleValue(double value)
{
    setShownText(stringFromNumber(value, locale(), m_maximumFractionDigits));
}

void NumberField::setIntegerValue(qint64 value)
{
    setShownText(locale().toString(value).remove(locale().groupSeparator()));
}

// Typed "2." reads as 2 and 2 is shown as "2", so setting 2 keeps "2."; setting 3 replaces it, and
// setText() clears the modified flag.
void NumberField::setShownText(const QString& shown)
{
    // Text the user typed that already says this, perhaps half typed, stays as the user has it.
    if (isModified() && shown == stringFromNumber(doubleValue(), locale(), m_maximumFractionDigits))
        return;
    setText(shown);
}

std::optional<double> NumberField::numberFromString(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString NumberField::stringFromNumber(double value, const QLocale& locale, int maximumFractionDigits)
{
    if (!std::isfinite(value))
        return QString();
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', maximumFractionDigits);
    const QString point = plain.decimalPoint();
    // Zeros go only after a decimal point, or "100" would shrink to "1". With six digits 2.5 goes
    // from "2.500000" to "2.5", and 3 from "3.000000" over "3." to "3".
    if (text.contains(point)) {
        const QString zero = plain.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    if (text == plain.negativeSign() + plain.zeroDigit())
        text = plain.zeroDigit(); // no "-0" for a tiny negative number
    return text;
}

} // namespace platform
