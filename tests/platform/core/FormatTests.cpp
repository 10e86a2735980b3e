/*
 * Compares the text format produces with what printf would write, then with fixed fallbacks where
 * printf's behaviour would be undefined. The later tests cover missing arguments, broken
 * conversions and real numbers given to integer conversions. Arguments keep their own type, so a
 * mismatch such as "%d" with the string "3" still prints 3.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>
#include <limits>
#include <tuple>

using namespace platform;

TEST(Format, ConversionsAsPrintfWritesThem)
{
    EXPECT_EQ(format("The function '%@' failed with error code %d.", QStringLiteral("open"), -5),
              "The function 'open' failed with error code -5.");
    EXPECT_EQ(format("%02d:%02d:%02d", 1, 2, 33), "01:02:33");
    EXPECT_EQ(
        format("%ld / %lld / %lu", qint64(-9'000'000'000), qint64(7), quint64(18'446'744'073'709'551'615u)),
        "-9000000000 / 7 / 18446744073709551615");
    EXPECT_EQ(format("%5d|%-5d|%+d|% d", 42, 42, 42, 42), "   42|42   |+42| 42");
    EXPECT_EQ(format("%05d", -42), "-0042");
    EXPECT_EQ(format("%.3d", 7), "007");
    EXPECT_EQ(format("%x %X %#x %o", 255u, 255u, 255u, 8u), "ff FF 0xff 10");
    EXPECT_EQ(format("%.2f %f %e", 3.14159, 1.5, 1500.0), "3.14 1.500000 1.500000e+03");
    // -2.25 is exact in binary and lies halfway between -2.2 and -2.3; the tie goes to the even
    // digit, and two spaces fill the width of six.
    EXPECT_EQ(format("%6.1f|", -2.25), "  -2.2|");
    EXPECT_EQ(format("%s and %@", "bytes", QStringLiteral("text")), "bytes and text");
    EXPECT_EQ(format("100%% done"), "100% done");
    EXPECT_EQ(format("%2$@ %1$@", QStringLiteral("world"), QStringLiteral("hello")), "hello world");
    EXPECT_EQ(format("%@ %d", 12, QStringLiteral("3")), "12 3");
}

TEST(Format, MissingArgumentsAndBrokenConversionsNeverCrash)
{
    // A conversion without an argument becomes empty text, so the spaces on both sides of it
    // remain.
    EXPECT_EQ(format("a %@ b %d c"), "a  b  c");
    EXPECT_EQ(format("ends with %", 1), "ends with %");
    EXPECT_EQ(format("ends with %l", 1), "ends with %l");
    // The width is capped at 100000 characters, which keeps an absurd width from overflowing or
    // exhausting memory.
    EXPECT_EQ(format("%99999999999d", 1).size(), 100000);
}

TEST(Format, RealsForIntegerConversionsTruncateAndSaturate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Reals are cut toward zero and then clamped to 64 bits, signed for %d and unsigned for %u, %x
    // and %o: -1.0 under %u gives 0 instead of wrapping. The literal 9223372036854775807.0 is
    // really 2^63 as a double, one past the largest qint64, so it has to saturate too.
    const std::tuple<const char*, double, const char*> cases[] = {
        {"%d", 2.9, "2"},
        {"%d", -2.9, "-2"},
        {"%d", 1e300, "9223372036854775807"},
        {"%d", -1e300, "-9223372036854775808"},
        {"%d", 9223372036854775807.0, "9223372036854775807"},
        {"%d", -infinity, "-9223372036854775808"},
        {"%d", nan, "0"},
        {"%u", 1e300, "18446744073709551615"},
        {"%u", 18446744073709551615.0, "18446744073709551615"},
        {"%u", -1.0, "0"},
        {"%u", nan, "0"},
        {"%x", 255.5, "ff"},
        {"%x", infinity, "ffffffffffffffff"},
        {"%o", -1.0, "0"},
        {"%c", 65.0, "A"},
    };
    for (const auto& [conversion, value, expected] : cases)
        EXPECT_EQ(format(conversion, value), QString::fromLatin1(expected)) << conversion << " " << value;
}
