/*
 * Writes media times and ranges as JSON arrays and reads them back, checking that the four fields
 * survive and that malformed arrays give an error with the right kind and path. A time is [value,
 * timescale, flags, epoch] and a range is [start, duration]. Reading keeps odd field values as
 * they are; the last test shows that the arithmetic, not the decoder, treats a time without a
 * positive timescale as invalid.
 */
#include "platform/core/MediaTimeSerialForm.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// The second argument is the starting path, which is why the errors below speak of "time[1]" and
// not of a bare index.
JsonDecoder decoderFor(const std::string& json)
{
    return JsonDecoder(nlohmann::json::parse(json), QStringLiteral("time"));
}

// Compares field by field because == on MediaTime compares the moments: 1/2 equals
// 500000000/1000000000, and a lost flag or changed timescale could go unnoticed.
void expectSameFields(const MediaTime& a, const MediaTime& b)
{
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.timescale, b.timescale);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.epoch, b.epoch);
}

} // namespace

TEST(MediaTimeSerialForm, EveryTimeReadsBackInAllFourFields)
{
    EXPECT_EQ(mediaTimeJson(MediaTime(1001, 30000)).dump(), "[1001,30000,1,0]");
    // The smallest qint64 as epoch checks that the full signed range survives the trip.
    MediaTime rounded(-7, 3, std::numeric_limits<qint64>::min());
    rounded.flags |= MediaTime::HasBeenRounded;
    MediaTime oddFlags(5, 0);
    // Sets all 32 bits, so the flags must be written and read as an unsigned number, 4294967295,
    // and unknown bits must be kept.
    oddFlags.flags = std::numeric_limits<quint32>::max();
    for (const MediaTime& time :
         {MediaTime(1001, 30000), MediaTime::invalid(), MediaTime::positiveInfinity(),
          MediaTime::negativeInfinity(), MediaTime::indefinite(), rounded, oddFlags}) {
        const Result<MediaTime> read = decodeMediaTime(decoderFor(mediaTimeJson(time).dump()));
        ASSERT_TRUE(read.ok()) << mediaTimeJson(time).dump();
        expectSameFields(*read, time);
    }

    const MediaTimeRange range{MediaTime(1, 2), MediaTime(3, 4)};
    EXPECT_EQ(mediaTimeRangeJson(range).dump(), "[[1,2,1,0],[3,4,1,0]]");
    // The third entry is ignored: longer arrays are accepted, while shorter ones are refused.
    const Result<MediaTimeRange> readRange =
        decodeMediaTimeRange(decoderFor("[[1,2,1,0],[3,4,1,0],\"extra\"]"));
    ASSERT_TRUE(readRange.ok());
    expectSameFields(readRange->start, range.start);
    expectSameFields(readRange->duration, range.duration);
}

TEST(MediaTimeSerialForm, ShortArraysAndNumbersBeyondTheirFieldsAreRefused)
{
    struct Case {
        const char* json;
        DecodingErrorKind kind;
        const char* path;
    };
    // Each path points at the failing entry. 3000000000 does not fit the 32-bit signed timescale;
    // -1 and 4294967296, which is 2^32, lie just outside the unsigned flags. A missing fourth
    // entry is reported as index 3.
    for (const Case& c : {Case{"[1, 30, 1]", DecodingErrorKind::valueNotFound, "time[3]"},
                          Case{"[1, 3000000000, 1, 0]", DecodingErrorKind::dataCorrupted, "time[1]"},
                          Case{"[1, 30, -1, 0]", DecodingErrorKind::dataCorrupted, "time[2]"},
                          Case{"[1, 30, 4294967296, 0]", DecodingErrorKind::dataCorrupted, "time[2]"},
                          Case{"[1.5, 30, 1, 0]", DecodingErrorKind::typeMismatch, "time[0]"},
                          Case{"[1, 30, true, 0]", DecodingErrorKind::typeMismatch, "time[2]"},
                          Case{"{\"value\": 1}", DecodingErrorKind::typeMismatch, "time"}}) {
        const Result<MediaTime> time = decodeMediaTime(decoderFor(c.json));
        ASSERT_FALSE(time.ok()) << c.json;
        EXPECT_EQ(decodingErrorKind(time.error()), c.kind) << c.json;
        EXPECT_EQ(time.error().userInfoValue(CodingPathErrorKey).toString(), QString::fromLatin1(c.path))
            << c.json;
    }
    const Result<MediaTimeRange> range = decodeMediaTimeRange(decoderFor("[[1, 2, 1, 0]]"));
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error().userInfoValue(CodingPathErrorKey).toString(), QStringLiteral("time[1]"));
}

TEST(MediaTimeSerialForm, AReadTimeWithoutAPositiveTimescaleIsInvalidInArithmetic)
{
    // The flags in these arrays do not make the time usable, because the timescale decides. -4
    // over -2 is not simplified to 2, and the last row uses extreme values, where negating the
    // timescale would overflow.
    for (const char* json : {"[1, 0, 1, 0]", "[-4, -2, 1, 0]", "[9223372036854775807, -2147483648, 3, 0]"}) {
        const MediaTime time = decodeMediaTime(decoderFor(json)).value();
        EXPECT_FALSE(time.isValid()) << json;
        EXPECT_FALSE(time.isNumeric()) << json;
        EXPECT_FALSE((time + MediaTime(1, 30)).isValid()) << json;
        EXPECT_FALSE((MediaTime(1, 30) - time).isValid()) << json;
        EXPECT_FALSE((-time).isValid()) << json;
        EXPECT_FALSE(time.convertScale(600).isValid()) << json;
        EXPECT_TRUE(std::isnan(time.seconds())) << json;
        // An unusable time orders as equal to the invalid one, so sorting stays consistent
        // whatever its fields hold.
        EXPECT_EQ(time <=> MediaTime::invalid(), std::strong_ordering::equal) << json;
    }
    // The infinities keep their zero timescale and stay valid.
    const MediaTime infinity =
        decodeMediaTime(decoderFor(mediaTimeJson(MediaTime::positiveInfinity()).dump())).value();
    EXPECT_TRUE(infinity.isPositiveInfinity());
    EXPECT_TRUE((infinity + MediaTime(1, 30)).isPositiveInfinity());
}
