#pragma once

#include "platform/ui/ActionControl.h"

#include <QLineEdit>
#include <QLocale>
#include <optional>

namespace platform {

// A text field that holds a number, read and written in the field's locale (the user's, unless the
// field is given another): "2.5" in English is "2,5" in German. Text that is no number reads as 0.
// Numbers are written without group separators and with at most maximumFractionDigits decimals;
// reading accepts the locale's group separators.
//
// The action is sent after each change the user makes to the text; setting a value in code sends
// nothing. While the user has typed since the last value set in code, a value that shows as what the
// text already reads leaves the text alone, so a refresh while the user types ("2." on the way to
// "2.5", an emptied field) keeps the text and the cursor.
//
// Threads: main thread only; the action runs there.
class NumberField : public QLineEdit, public ActionControl<NumberField> {
    Q_OBJECT
    Q_PROPERTY(int maximumFractionDigits READ maximumFractionDigits WRITE setMaximumFractionDigits)
public:
    explicit NumberField(QWidget* parent = nullptr);

    // The number the text reads; none when it is no finite number.
    std::optional<double> number() const { return numberFromString(text(), locale()); }
    double doubleValue() const { return number().value_or(0.0); }
    float floatValue() const { return float(doubleValue()); }
    // Truncated towards zero; 0 when the text is no number or the number does not fit.
    qint64 integerValue() const;

    void setDoubleValue(double value);
    void setIntegerValue(qint64 value);

    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits) { m_maximumFractionDigits = qBound(0, digits, 15); }

    static std::optional<double> numberFromString(const QString& text, const QLocale& locale);
    static QString stringFromNumber(double value, const QLocale& locale, int maximumFractionDigits);

private:
    void setShownText(const QString& text);

    int m_maximumFractionDigits = 6;
};

} // namespace platform
