/*
 * Checks how version texts are split into numbers and a suffix, how the results are ordered, and
 * that equality, order, hash and printed text agree with each other. A text that can be read as
 * numbers with an optional suffix gets format 0; anything else is kept as free-form text with
 * format 1. The last test prints each parsed value and parses it again, so the printed form must
 * carry everything the comparison looks at.
 */
#include "update/ZQVersionNumber.h"

#include <gtest/gtest.h>
#include <vector>

TEST(VersionNumber, ReadsMajorMinorPatchWithSuffixes)
{
    struct Case {
        const char* text;
        unsigned int format;
        const char* stringValue;
        unsigned int suffix;
    };
    // Printing normalises: "3" gains a minor number, "1.2.0" loses its zero patch, "rc" becomes
    // "fc" and a suffix number of 0 disappears. A major number too long for 64 bits is held at the
    // largest signed value. A leading word, a closing dot or a second number after a space makes
    // the text free-form, which is printed in lower case.
    const Case cases[] = {
        {"1.2.3rc1", 0, "1.2.3fc1", ZQVersionNumber::ReleaseCandidateSuffix},
        {"1.2 final", 0, "1.2final", ZQVersionNumber::OtherSuffix},
        {"2.0 Beta 3", 0, "2.0b3", ZQVersionNumber::BetaSuffix},
        {"1.2.0", 0, "1.2", ZQVersionNumber::NoSuffix},
        {"3", 0, "3.0", ZQVersionNumber::NoSuffix},
        {"1.0dev", 0, "1.0d", ZQVersionNumber::DevelopmentSuffix},
        {"1.0 alpha 0", 0, "1.0a", ZQVersionNumber::AlphaSuffix},
        {"99999999999999999999999.1", 0, "9223372036854775807.1", ZQVersionNumber::NoSuffix},
        {"Version 1.2", 1, "version 1.2", ZQVersionNumber::NoSuffix},
        {"1.", 1, "1.", ZQVersionNumber::NoSuffix},
        {"1.2 3", 1, "1.2 3", ZQVersionNumber::NoSuffix},
        {"", 1, "", ZQVersionNumber::NoSuffix},
    };
    for (const Case& c : cases) {
        const ZQVersionNumber number = ZQVersionNumber::versionNumberWithString(QString::fromUtf8(c.text));
        EXPECT_EQ(number.format(), c.format) << c.text;
        EXPECT_EQ(number.stringValue(), QString::fromUtf8(c.stringValue)) << c.text;
        EXPECT_EQ(number.suffix(), c.suffix) << c.text;
        // The direct parser must return a value for exactly the texts that get format 0.
        EXPECT_EQ(ZQVersionNumber::parseAsMajorMinorPatch(QString::fromUtf8(c.text)).has_value(),
                  c.format == 0);
    }
    // The word final is special to the language only in certain places, so it can name a variable
    // here.
    const ZQVersionNumber final = ZQVersionNumber::versionNumberWithString(QStringLiteral("1.2 final"));
    EXPECT_EQ(final.suffixString(), QStringLiteral("final"));
    const ZQVersionNumber rc = ZQVersionNumber::versionNumberWithString(QStringLiteral("1.2.3rc1"));
    EXPECT_EQ(rc.majorVersion(), 1u);
    EXPECT_EQ(rc.minorVersion(), 2u);
    EXPECT_EQ(rc.patchVersion(), 3u);
    EXPECT_EQ(rc.suffixVersion(), 1u);
}

TEST(VersionNumber, OrdersByNumbersThenSuffixKindThenText)
{
    // Numbers compare by value, so 1.2 comes before 1.10 and b3 before b10. Development sorts
    // below alpha against the alphabet, and any numeric version sorts below free-form text.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.2b3", "1.2", -1},    {"1.2", "1.10", -1},     {"1.2d1", "1.2a1", -1},
        {"1.2rc2", "1.2fc2", 0}, {"1.2b3", "1.2b10", -1}, {"1.2x1", "1.2y1", -1},
        {"9.9", "abc", -1},      {"abc", "abd", -1},      {"2.0", "1.9.9", 1},
    };
    for (const auto& [a, b, result] : cases) {
        const ZQVersionNumber x = ZQVersionNumber::versionNumberWithString(QString::fromUtf8(a));
        const ZQVersionNumber y = ZQVersionNumber::versionNumberWithString(QString::fromUtf8(b));
        EXPECT_EQ(x.compare(y), result) << a << " vs " << b;
        // Swapping the sides must give the exact opposite, so compare has to return -1, 0 or 1 and
        // not just some signed number.
        EXPECT_EQ(y.compare(x), -result) << b << " vs " << a;
    }
    const ZQVersionNumber a = ZQVersionNumber::versionNumberWithString(QStringLiteral("1.2.0"));
    const ZQVersionNumber b = ZQVersionNumber::versionNumberWithString(QStringLiteral("1.2"));
    EXPECT_TRUE(a == b);
    // Equal values need equal hashes, or a hashed container would keep 1.2.0 and 1.2 as two
    // entries.
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(VersionNumber, EqualityOrderHashAndStringValueAgree)
{
    // Many of these differ only in a zero patch, a closing dot or letter case, where parsing and
    // printing could easily disagree.
    const char* const texts[] = {"1.0.0.x5", "1.0.x5", "1.0.0.5",   "1.0.5", "1.0.0.",    "1.0.",   "1.0.3.x",
                                 "1.2.0",    "1.2",    "1.2 final", "1.2b0", "1.2b",      "1.2rc1", "1.2fc1",
                                 "1.0.0-5",  "1.0-5",  "abc",       "ABC",   "2.0 Beta 3"};
    std::vector<ZQVersionNumber> numbers;
    for (const char* text : texts) {
        const ZQVersionNumber number = ZQVersionNumber::versionNumberWithString(QString::fromUtf8(text));
        const ZQVersionNumber again = ZQVersionNumber::versionNumberWithString(number.stringValue());
        EXPECT_TRUE(again == number) << text << " -> " << number.stringValue().toStdString();
        EXPECT_EQ(again.format(), number.format()) << text;
        EXPECT_EQ(again.patchVersion(), number.patchVersion()) << text;
        EXPECT_EQ(again.suffixString(), number.suffixString()) << text;
        EXPECT_EQ(again.compare(number), 0) << text;
        numbers.push_back(number);
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (size_t j = 0; j < numbers.size(); ++j) {
            const ZQVersionNumber& a = numbers[i];
            const ZQVersionNumber& b = numbers[j];
            EXPECT_EQ(a == b, a.compare(b) == 0) << texts[i] << " vs " << texts[j];
            // The rule runs one way only: different versions may share a hash.
            if (a == b) {
                EXPECT_EQ(a.hash(), b.hash()) << texts[i] << " vs " << texts[j];
            }
        }
    }
    // The zero patch is printed here although 1.2.0 drops it, because without it the text would
    // read back as another version.
    EXPECT_EQ(numbers[0].stringValue(), QStringLiteral("1.0.0.x5"));
    EXPECT_FALSE(numbers[0] == numbers[1]) << "a suffix after the patch is not a free-form text";
}
