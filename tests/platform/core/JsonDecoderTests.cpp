/*
 * Parses short JSON texts and reads values out of them by key, by index and as lists, checking
 * both the values and the errors. Failures come back as results that hold a code, a kind and the
 * path of the failing value, such as items[1].name. decoderFor supplies the decoder, and readKey
 * reduces a typed read to its status so that tables can list reads of different types side by
 * side.
 */
#include "platform/core/JsonDecoder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A failed expectation is reported without ending the test, so a decoder over a JSON null is
// returned then; calling value() on a failed result is avoided.
JsonDecoder decoderFor(const char* json)
{
    Result<JsonDecoder> parsed = JsonDecoder::parse(QByteArray(json));
    EXPECT_TRUE(parsed.ok()) << json;
    return parsed.ok() ? parsed.value() : JsonDecoder(nlohmann::json());
}

// Drops the value and keeps only the outcome. Each instantiation therefore has the same signature,
// and the case tables can store readKey<int> and readKey<QString> as one function pointer type.
template <typename T>
Status readKey(const JsonDecoder& decoder)
{
    const Result<T> value = decoder.decode<T>(QStringLiteral("key"));
    return value.ok() ? Status() : Status(value.error());
}

} // namespace

TEST(JsonDecoder, ReadsValuesOfTheirOwnType)
{
    const JsonDecoder decoder =
        decoderFor(R"({"b":true,"i":-3,"big":9007199254740993,"d":2,"f":0.25,"s":"\u00e9"})");
    EXPECT_EQ(decoder.decode<bool>(QStringLiteral("b")).value(), true);
    EXPECT_EQ(decoder.decode<int>(QStringLiteral("i")).value(), -3);
    // The number is 2^53 + 1, which a double cannot hold. Had the decoder gone through double, it
    // would come back as 9007199254740992.
    EXPECT_EQ(decoder.decode<qint64>(QStringLiteral("big")).value(), 9007199254740993LL);
    EXPECT_EQ(decoder.decode<double>(QStringLiteral("d")).value(), 2.0) << "an integer is a number";
    // 0.25 is exact in binary, so comparing the floats for equality is sound.
    EXPECT_EQ(decoder.decode<float>(QStringLiteral("f")).value(), 0.25f);
    EXPECT_EQ(decoder.decode<QString>(QStringLiteral("s")).value(), QString(QChar(0xe9)));
}

TEST(JsonDecoder, WrongTypeOrRangeIsAnErrorNamingTheKey)
{
    struct Case {
        const char* json;
        Status (*read)(const JsonDecoder&);
    };
    // Nothing is converted between types: true is not 1, and "1" is not a number. 3000000000 is an
    // integer but exceeds the largest int, 2147483647, and 1e39 is beyond the largest float, about
    // 3.4e38. The last row has no keys at all because its root is an array.
    const Case cases[] = {
        {R"({"key":1})", readKey<bool>},
        {R"({"key":true})", readKey<int>},
        {R"({"key":1.5})", readKey<int>},
        {R"({"key":"1"})", readKey<int>},
        {R"({"key":3000000000})", readKey<int>},
        {R"({"key":[1]})", readKey<qint64>},
        {R"({"key":false})", readKey<double>},
        {R"({"key":1e39})", readKey<float>},
        {R"({"key":{}})", readKey<QString>},
        {R"({"key":null})", readKey<QString>},
        {R"([1,2])", readKey<int>},
    };
    for (const Case& c : cases) {
        const Status status = c.read(decoderFor(c.json));
        ASSERT_FALSE(status.ok()) << c.json;
        EXPECT_EQ(status.error().domain(), CocoaErrorDomain);
        // Either code will do here, since the table mixes a null with values of the wrong type or
        // range; ErrorsCarryTheirKindAndThePathOfTheFailingValue tells the kinds apart.
        EXPECT_TRUE(status.error().code() == CoderReadCorruptError ||
                    status.error().code() == CoderValueNotFoundError)
            << c.json;
    }
}

TEST(JsonDecoder, MissingKeyIsValueNotFoundWithItsPath)
{
    const JsonDecoder decoder = decoderFor(R"({"items":[{"volume":1},{"name":"b"}]})");
    const Result<QList<JsonDecoder>> items = decoder.decode<QList<JsonDecoder>>(QStringLiteral("items"));
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 2);
    EXPECT_TRUE(items->at(0).decode<double>(QStringLiteral("volume")).ok());

    // Each decoder in the list remembers where it came from, so the second item, index 1, reports
    // its missing key with the full path from the root.
    const Result<double> missing = items->at(1).decode<double>(QStringLiteral("volume"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), CoderValueNotFoundError);
    EXPECT_TRUE(missing.error().localizedDescription().contains(QStringLiteral("items[1].volume")))
        << missing.error().localizedDescription().toStdString();

    const Result<QString> wrong = items->at(1).decode<QString>(QStringLiteral("name"));
    EXPECT_TRUE(wrong.ok());
    const Result<int> mistyped = items->at(1).decode<int>(QStringLiteral("name"));
    ASSERT_FALSE(mistyped.ok());
    EXPECT_TRUE(mistyped.error().localizedDescription().contains(QStringLiteral("items[1].name")));
}

TEST(JsonDecoder, OptionalKeyMissingOrNullIsNone)
{
    const JsonDecoder decoder = decoderFor(R"({"null":null,"set":"x","wrong":1})");
    EXPECT_EQ(decoder.decodeIfPresent<QString>(QStringLiteral("absent")).value(), std::nullopt);
    EXPECT_EQ(decoder.decodeIfPresent<QString>(QStringLiteral("null")).value(), std::nullopt);
    EXPECT_EQ(decoder.decodeIfPresent<QString>(QStringLiteral("set")).value(), QStringLiteral("x"));
    // A key that is present with the wrong type stays an error, so a mistyped optional cannot pass
    // for an absent one.
    EXPECT_FALSE(decoder.decodeIfPresent<QString>(QStringLiteral("wrong")).ok());
}

TEST(JsonDecoder, TextThatIsNotJsonIsAnError)
{
    // The texts cover empty input, an unclosed object, plain words, a trailing comma and bytes
    // that are not valid UTF-8.
    for (const char* text : {"", "{", "not json", "{\"a\":1,}", "\xff\xfe"}) {
        const Result<JsonDecoder> parsed = JsonDecoder::parse(QByteArray(text));
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().code(), CoderReadCorruptError);
    }
}

TEST(JsonDecoder, NestingPastTheBoundIsAnErrorNamingWhereItStarts)
{
    // Gives arrays nested inside each other, so nested(3) is "[[[]]]".
    const auto nested = [](int depth) {
        return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
    };
    const int bound = JsonDecoder::maximumDepth;
    // The root object is one level, "items" and its second element two more.
    const QByteArray atBound = "{\"items\":[1," + nested(bound - 2) + "]}";
    EXPECT_TRUE(JsonDecoder::parse(atBound).ok());

    struct Case {
        QByteArray json;
        QString path;
    };
    // The root object and the "items" array use two levels, so the k-th nested array sits at level
    // k + 2. The first one past the bound is number bound - 1, which is reached through items[1]
    // and bound - 2 further steps of [0].
    const QString deepItems = QStringLiteral("items[1]") + QStringLiteral("[0]").repeated(bound - 2);
    // Each path names the first array past the bound, not the deepest one. The million levels in
    // the second row also show that the depth of the input does not decide how far the parser
    // descends.
    const Case cases[] = {
        {"{\"items\":[1," + nested(bound - 1) + "]}", deepItems},
        {"{\"a\":{\"b\":" + nested(1'000'000) + "}}",
         QStringLiteral("a.b") + QStringLiteral("[0]").repeated(bound - 2)},
        {nested(bound + 1), QStringLiteral("[0]").repeated(bound)},
    };
    for (const Case& c : cases) {
        const Result<JsonDecoder> parsed = JsonDecoder::parse(c.json);
        ASSERT_FALSE(parsed.ok()) << c.json.left(40).toStdString();
        EXPECT_EQ(parsed.error().code(), CoderReadCorruptError);
        EXPECT_TRUE(parsed.error().localizedDescription().endsWith(QStringLiteral(" at ") + c.path + u'.'))
            << parsed.error().localizedDescription().left(200).toStdString();
    }
}

TEST(JsonDecoder, MembersOutliveTheDecoderTheyCameFrom)
{
    // Declared outside the block so that the document's decoder and the temporary list are gone
    // before the item is read. The item must therefore keep the data it reads valid by itself.
    std::optional<JsonDecoder> item;
    {
        const JsonDecoder document = decoderFor(R"({"items":[{"name":"a"},{"name":"b"}]})");
        item = document.decode<QList<JsonDecoder>>(QStringLiteral("items")).value().at(1);
    }
    EXPECT_EQ(item->decode<QString>(QStringLiteral("name")).value(), QStringLiteral("b"));
    EXPECT_EQ(item->codingPath(), QStringLiteral("items[1]"));
}

TEST(JsonDecoder, ErrorsCarryTheirKindAndThePathOfTheFailingValue)
{
    struct Case {
        const char* json;
        Status (*read)(const JsonDecoder&);
        DecodingErrorKind kind;
        const char* path;
    };
    // A missing key and a null value differ in kind though both name the same path. A number of
    // the right sort that does not fit, such as 3000000000 for int, counts as corrupted data and
    // not as a type mismatch.
    const Case cases[] = {
        {R"({"other":1})", readKey<int>, DecodingErrorKind::keyNotFound, "key"},
        {R"({"key":null})", readKey<int>, DecodingErrorKind::valueNotFound, "key"},
        {R"({"key":"1"})", readKey<int>, DecodingErrorKind::typeMismatch, "key"},
        {R"({"key":3000000000})", readKey<int>, DecodingErrorKind::dataCorrupted, "key"},
        {R"({"key":1e39})", readKey<float>, DecodingErrorKind::dataCorrupted, "key"},
        {R"([1])", readKey<int>, DecodingErrorKind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        const Status status = c.read(decoderFor(c.json));
        ASSERT_FALSE(status.ok()) << c.json;
        EXPECT_EQ(decodingErrorKind(status.error()), c.kind) << c.json;
        EXPECT_EQ(status.error().userInfoValue(CodingPathErrorKey).toString(), QString::fromLatin1(c.path))
            << c.json;
    }

    const JsonDecoder array =
        decoderFor(R"({"items":[10,20]})").decode<JsonDecoder>(QStringLiteral("items")).value();
    // element picks by index and value reads the element itself, whereas decode looks up a key.
    // The array has two entries, so index 2 is the first one outside it.
    EXPECT_EQ(array.element(1)->value<int>().value(), 20);
    const Result<JsonDecoder> beyond = array.element(2);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().code(), CoderValueNotFoundError);
    EXPECT_EQ(decodingErrorKind(beyond.error()), DecodingErrorKind::valueNotFound);
    EXPECT_TRUE(beyond.error().localizedDescription().contains(QStringLiteral("items[2]")));
    EXPECT_EQ(decodingErrorKind(JsonDecoder::parse("{").error()), DecodingErrorKind::dataCorrupted);
    // An error made by hand has no kind, even in the same domain, so callers must be ready for
    // nullopt.
    EXPECT_EQ(decodingErrorKind(Error(CocoaErrorDomain, 4864)), std::nullopt);
}
