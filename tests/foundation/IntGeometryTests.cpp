/*
 * Checks that the integer geometry types are stored as plain JSON arrays, without field names, and
 * read back to equal values. Reading takes elements by position, and a refusal carries both a kind
 * and the path of the element that caused it. The order of the fields is therefore part of the
 * stored format.
 */
#include "foundation/IntPoint.h"
#include "foundation/IntRect.h"
#include "foundation/IntSize.h"

#include <gtest/gtest.h>
#include <limits>

using platform::DecodingErrorKind;
using platform::JsonDecoder;

namespace {

// "size" is the root of the coding path, which is why the paths expected below begin with it.
JsonDecoder decoderFor(const char* json)
{
    return JsonDecoder(nlohmann::json::parse(json), QStringLiteral("size"));
}

} // namespace

TEST(IntGeometry, WritesItsFieldsInOrderAndReadsThemBack)
{
    EXPECT_EQ(IntSize({1920, 1080}).json().dump(), "[1920,1080]");
    EXPECT_EQ(IntPoint({1920, 1080}).json().dump(), IntSize({1920, 1080}).json().dump());
    EXPECT_EQ(IntRect({-1, 0, 7, std::numeric_limits<qint64>::min()}).json().dump(),
              "[-1,0,7,-9223372036854775808]");

    // Elements past the ones needed are ignored: the 5 is dropped.
    EXPECT_EQ(IntSize::fromJson(decoderFor("[1280, 720, 5]")).value(), (IntSize{1280, 720}));
    EXPECT_EQ(IntPoint::fromJson(decoderFor("[-3, 0]")).value(), (IntPoint{-3, 0}));
    const IntRect rect{1, 2, 3, std::numeric_limits<qint64>::max()};
    // The largest 64-bit value survives the trip exactly, which it would not if it passed through
    // a double.
    EXPECT_EQ(IntRect::fromJson(JsonDecoder(nlohmann::json::parse(rect.json().dump()))).value(), rect);
    EXPECT_EQ((IntRect{0, 0, 0, 0}), (IntRect{0, 0, 0, 0}));
    EXPECT_NE((IntRect{0, 0, 0, 0}), (IntRect{0, 0, 0, 1}));
}

TEST(IntGeometry, ShortArraysAndOtherElementsAreRefused)
{
    struct Case {
        const char* json;
        DecodingErrorKind kind;
        const char* path;
    };
    // The position in the path is the first element that fails. 18446744073709551615 is 2^64 - 1,
    // a whole number that is too large for a signed 64-bit field, so it counts as corrupted data,
    // while 720.5 is a mismatch of type. An object in place of the array fails at the root,
    // without an index.
    for (const Case& c : {Case{"[1280]", DecodingErrorKind::valueNotFound, "size[1]"},
                          Case{"[]", DecodingErrorKind::valueNotFound, "size[0]"},
                          Case{"[1280, 720.5]", DecodingErrorKind::typeMismatch, "size[1]"},
                          Case{"[\"1280\", 720]", DecodingErrorKind::typeMismatch, "size[0]"},
                          Case{"[1280, 18446744073709551615]", DecodingErrorKind::dataCorrupted, "size[1]"},
                          Case{"{\"width\": 1}", DecodingErrorKind::typeMismatch, "size"}}) {
        const platform::Result<IntSize> size = IntSize::fromJson(decoderFor(c.json));
        ASSERT_FALSE(size.ok()) << c.json;
        EXPECT_EQ(platform::decodingErrorKind(size.error()), c.kind) << c.json;
        EXPECT_EQ(size.error().userInfoValue(platform::CodingPathErrorKey).toString(),
                  QString::fromLatin1(c.path))
            << c.json;
    }
    EXPECT_FALSE(IntRect::fromJson(decoderFor("[0, 0, 1]")).ok());
}
