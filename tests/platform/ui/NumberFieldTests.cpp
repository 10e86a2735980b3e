/*
 * Checks a text field that reads and writes numbers by the rules of a locale. Two tables cover the
 * directions separately, from text to number and from number to text. The last test joins them:
 * keystrokes run an action that reads the field and writes the value back while the user is still
 * typing.
 */
#include "platform/ui/NumberField.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Fixed locales, so the results do not depend on the settings of the machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(NumberField, ReadsTheTextInItsLocale)
{
    struct Case {
        QLocale locale;
        QString text;
        // Empty when the text is no number; doubleValue() then gives 0, so only number() tells
        // such text from a real zero.
        std::optional<double> number;
        // Cut towards zero, not rounded: -3.9 gives -3. A number beyond the range of qint64, such
        // as 1e300, gives 0 and not the nearest limit.
        qint64 integer;
    };
    const QList<Case> cases = {
        {english, "2.5", 2.5, 2},
        {german, "2,5", 2.5, 2},
        {english, " 1920 ", 1920, 1920},
        {english, "1,000.5", 1000.5, 1000},
        {german, "1.000,5", 1000.5, 1000},
        {english, "-3.9", -3.9, -3},
        {english, "2,5", std::nullopt, 0}, // a German number is none in English
        {english, "abc", std::nullopt, 0},
        {english, "", std::nullopt, 0},
        {english, "12abc", std::nullopt, 0},
        {english, "inf", std::nullopt, 0},
        {english, "nan", std::nullopt, 0},
        {english, "1e300", 1e300, 0}, // a number, but no integer
    };
    NumberField field;
    for (const Case& test : cases) {
        field.setLocale(test.locale);
        field.setText(test.text);
        const std::string name = (test.locale.name() + " \"" + test.text + "\"").toStdString();
        EXPECT_EQ(field.number(), test.number) << name;
        EXPECT_EQ(field.doubleValue(), test.number.value_or(0)) << name;
        EXPECT_EQ(field.integerValue(), test.integer) << name;
    }
    field.setLocale(english);
    field.setText("2.5");
    EXPECT_EQ(field.floatValue(), 2.5f);
}

TEST(NumberField, WritesNumbersInItsLocaleWithoutNeedlessDigits)
{
    struct Case {
        QLocale locale;
        double value;
        int digits;
        QString text;
    };
    // The digits are a maximum: 3 stays "3", while 2.26 with one digit rounds to "2.3". 0.1f
    // widened to double is slightly more than 0.1, which six digits hide. -1e-9 rounds to zero and
    // must lose its sign too. Thousands are not grouped.
    const QList<Case> cases = {
        {english, 2.5, 6, "2.5"},
        {german, 2.5, 6, "2,5"},
        {english, 3, 6, "3"},
        {english, 1920, 6, "1920"},
        {german, 1234567.25, 6, "1234567,25"},
        {english, 0.1f, 6, "0.1"},
        {english, 2.26, 1, "2.3"},
        {english, -1e-9, 6, "0"},
        {english, 0, 6, "0"},
    };
    NumberField field;
    for (const Case& test : cases) {
        field.setLocale(test.locale);
        field.setMaximumFractionDigits(test.digits);
        field.setDoubleValue(test.value);
        EXPECT_EQ(field.text(), test.text) << test.value;
        EXPECT_EQ(NumberField::stringFromNumber(test.value, test.locale, test.digits), test.text);
    }
    field.setLocale(german);
    field.setIntegerValue(1234567);
    EXPECT_EQ(field.text(), "1234567");
}

// The way a panel uses it: each change the user types is stored, and the refresh that follows writes
// the stored value back into the field.
TEST(NumberField, ARefreshWhileTheUserTypesKeepsTheText)
{
    NumberField field;
    field.setLocale(english);
    // Starts at a value no input here produces, so a stored 0 shows that the action ran.
    qint64 stored = -1;
    field.setAction(nullptr, [&](NumberField& sender) {
        stored = qint64(sender.floatValue() * 1000000.0f);
        // Writes back a float, which for 0.1 is not the same double as the one read from the text.
        // The field must still take it as the same value and leave the text alone.
        sender.setDoubleValue(float(stored) / 1000000.0f);
    });
    field.setDoubleValue(8);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), ""); // emptied: reads as 0, and stays empty
    EXPECT_EQ(stored, 0);
    // Refreshed after each key, passing through "0", "0." and "0.1". Rewriting the text from the
    // number would drop the point or the last zero and spoil the next key.
    QTest::keyClicks(&field, "0.10");
    EXPECT_EQ(field.text(), "0.10");
    QTest::keyClicks(&field, "5");
    EXPECT_EQ(field.text(), "0.105");
    EXPECT_EQ(stored, 105000);
    EXPECT_EQ(field.cursorPosition(), 5);

    // A refresh with another value replaces the text, typed or not.
    field.setDoubleValue(2.5);
    EXPECT_EQ(field.text(), "2.5");
    // Added behind the text, giving "2.5x".
    QTest::keyClicks(&field, "x");
    EXPECT_EQ(stored, 0); // text that is no number reads as 0
}

} // namespace
