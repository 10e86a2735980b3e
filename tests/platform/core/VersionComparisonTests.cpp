/*
 * Checks how version strings are cut into runs of digits, runs of text and single separators, and
 * how two strings are then ordered run by run. The splitting and character classes are tested
 * first, because the ordering rules are stated in those terms. Comparison results are exactly -1,
 * 0 or 1, and the rule table is checked in both directions.
 */
#include "platform/core/VersionComparison.h"

#include <gtest/gtest.h>

using platform::VersionComparison;

namespace {

using Type = VersionComparison::CharacterType;

int compare(const char* a, const char* b)
{
    return VersionComparison::compare(QString::fromUtf8(a), QString::fromUtf8(b));
}

} // namespace

TEST(VersionComparison, SplitsIntoRunsAndSingleSeparators)
{
    // Each separator stays a part of its own, so "1..2" has two dots in a row. A plus sign counts
    // as text and joins the word after it. The emoji take two UTF-16 units each and must not be
    // cut in half.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"1.10b3", {"1", ".", "10", "b", "3"}},
        {"1..2", {"1", ".", ".", "2"}},
        {"2.0 beta-3", {"2", ".", "0", " ", "beta", "-", "3"}},
        {"1.0+build", {"1", ".", "0", "+build"}},
        {"v\u0661\u0662x", {"v", "\u0661\u0662", "x"}},
        {"1\U0001F600\U0001F600", {"1", "\U0001F600\U0001F600"}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(VersionComparison::split(QString::fromUtf8(text)), parts) << text;

    const std::pair<const char*, Type> types[] = {
        {".", Type::Separator},      {"7", Type::Number},     {"\u0663", Type::Number},
        {" ", Type::Separator},      {"\n", Type::Separator}, {"(", Type::Separator},
        {"\u2014", Type::Separator}, {"+", Type::String},     {"b", Type::String},
        {"\u00e9", Type::String},
    };
    for (const auto& [text, type] : types)
        EXPECT_EQ(VersionComparison::typeOfCharacter(QString::fromUtf8(text)), type) << text;
}

TEST(VersionComparison, FollowsTheRunRules)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // When one string runs out first, the next part of the longer one decides: a separator or
    // number makes it newer (1.0.1 over 1.0), text makes it older (1.0b1 under 1.0). Between
    // different kinds, text loses to a separator and a separator loses to a number, so "1..2" is
    // below "1.2". Separators equal each other whatever the character.
    const Case cases[] = {
        {"1.0", "1.0.1", -1},
        {"1.0", "1.0b1", 1},
        {"1.0b2", "1.0b10", -1},
        {"1.2b3", "1.2b4", -1},
        {"1.2", "1-2", 0},
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"1.0a", "1.0 a", -1},
        {"1.0", "1.0", 0},
        {"2", "10", -1},
        {"1.007", "1.7", 0},
        {"1.a", "1.b", -1},
        {"1.B", "1.a", -1},
        {"1.0", "1a0", 1},
        {"1..2", "1.2", -1},
        {"\u0661.\u0662", "1.2", 0},
        // Past 32 and 64 bits, number runs still compare by value.
        {"2147483648", "2147483647", 1},
        {"4294967296", "4294967297", -1},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
        {"000000000000000000000001", "1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.result) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which a sort needs to give a stable answer.
        EXPECT_EQ(compare(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(VersionComparison, AnyShapeOfInputComparesWithoutHarm)
{
    const QString longVersion = QStringLiteral("1.").repeated(50000) + QStringLiteral("9").repeated(10000);
    EXPECT_EQ(VersionComparison::compare(longVersion, longVersion), 0);
    // The first three parts agree, then the long string goes on with a separator, so it is newer.
    EXPECT_EQ(VersionComparison::compare(longVersion, QStringLiteral("1.1")), 1);
    EXPECT_EQ(compare("!@#%", "-_:;"), 0);
    EXPECT_EQ(compare("$1", "1"), -1) << "a symbol is a string run, which loses";
    EXPECT_EQ(compare("\xef\xbf\xbd\x01\x7f", "abc"), 1);
}
