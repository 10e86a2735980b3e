/*
 * Pins down the JSON form of an ExportStrategy in both directions: the exact text that encoded()
 * writes, and what decoded() accepts or refuses, with the kind of error and the coding path.
 * Writing tests compare text through pythonReading(), and round trips go through encodedOf() and
 * readBack(), which turn a failure into a readable test result. Refusals are made by altering a
 * freshly parsed kWebAndDevicesForm in one place, so the path in the error can be foretold. The
 * last test checks that the password, which the serial form does carry, stays out of printed and
 * logged text.
 */
#include "ExportModelSamples.h"
#include "export/model/CodableExportSettings.h"
#include "platform/core/JsonDecoder.h"

#include <QDebug>
#include <QTimeZone>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using platform::DecodingErrorKind;
using platform::JsonDecoder;
using platform::Result;

namespace {

// The strategy of the Web & Devices panel at its starting settings, as the model defines its form.
const char* kWebAndDevicesForm =
    R"({"strategyIdentifier": "WebAndDevices", "metadata": {}, "exportSettings": {"type": "AVFoundation", "data": [{"settingsType": "AVFoundation", "exporterIdentifier": "AVFoundation", "dimensions": [0], "format": 0, "videoCodec": 0, "multipass": false, "videoQualityChoice": 0, "videoQualityLevel": 75, "videoBitsPerSecond": 0, "frameRate": 0, "audioCodec": 0, "audioSampleRateHz": 0, "audioBitsPerSecond": 0, "audioSeparateTracks": false}]}, "whenDone": [0]})";

ExportStrategy webAndDevicesStrategy()
{
    // Empty metadata is written as {}: absent fields are left out, not written as null.
    return {ExportStrategyIdentifier::WebAndDevices, {}, webAndDevicesSettings(), ExportWhenDone::nothing()};
}

QByteArray encodedOf(const ExportStrategy& strategy)
{
    const Result<QByteArray> encoded = strategy.encoded();
    // A failure comes back as text that is not JSON, so a comparison fails with the reason in view
    // and decoded() refuses it in turn.
    return encoded ? *encoded
                   : QByteArray("encoding failed: ") + encoded.error().localizedDescription().toUtf8();
}

ExportStrategy readBack(const ExportStrategy& strategy)
{
    // The failure is recorded with ADD_FAILURE because the ASSERT macros can be used only in
    // functions that return void. The starting strategy is then returned in place of the missing
    // one, so that callers can go on without reading an empty result.
    const Result<ExportStrategy> decoded = ExportStrategy::decoded(encodedOf(strategy));
    if (!decoded)
        ADD_FAILURE() << decoded.error().localizedDescription().toStdString();
    return decoded ? *decoded : webAndDevicesStrategy();
}

// The media time in all four of its fields, not only as a rational number.
void expectSameFields(const platform::MediaTime& a, const platform::MediaTime& b)
{
    // As rational numbers 1/30 and 2/60 are equal, but they differ in value and timescale, and the
    // serial form has to keep those.
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.timescale, b.timescale);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.epoch, b.epoch);
}

std::string failurePath(const platform::Error& error)
{
    return error.userInfoValue(platform::CodingPathErrorKey).toString().toStdString();
}

} // namespace

TEST(ExportSerialForm, WebAndDevicesDefaultsReadInPythonAsTheModelsExample)
{
    const std::string example = pythonReading(kWebAndDevicesForm);
    // Makes sure that the reading of the example worked, by its opening words. If both readings
    // failed alike, the comparison below would otherwise pass. rfind() with position 0 looks only
    // at the start of the text.
    ASSERT_EQ(example.rfind("{\"strategyIdentifier\": \"WebAndDevices\"", 0), 0u) << example;
    EXPECT_EQ(pythonReading(encodedOf(webAndDevicesStrategy())), example);
}

TEST(ExportSerialForm, EveryFieldIsWrittenInDeclarationOrderWithItsJsonType)
{
    // The comparison is of text, so it fixes the order of the keys and the type of each value:
    // multipass must be true and not 1, the bit rate 8500000 without a decimal point. A case with
    // a value is an array, number first: custom dimensions are [2, [1280, 720]]. The adjacent
    // literals join into one string.
    EXPECT_EQ(
        pythonReading(encodedOf(fullStrategy())),
        R"({"strategyIdentifier": "YouTube", "metadata": {"name": "Talk: Part 1", "description": "café \"quoted\"\nline", "tags": ["talk", "été"], "author": "A. Author", "creationDate": "2026-03-01T09:30:00Z", "posterImageTime": [1001, 30000, 1, 0]}, )"
        R"("exportSettings": {"type": "AVFoundation", "data": [{"settingsType": "AVFoundation", "exporterIdentifier": "AVFoundation", "dimensions": [2, [1280, 720]], "format": 1, "videoCodec": 5, "multipass": true, "videoQualityChoice": 2, "videoQualityLevel": 60, "videoBitsPerSecond": 8500000, "frameRate": 2997, "audioCodec": 1, "audioSampleRateHz": 48000, "audioBitsPerSecond": 256000, "audioSeparateTracks": true}]}, )"
        R"("whenDone": [3, {"account": "me@example.org", "password": "hunter2-secret", "category": "Education", "privacy": "unlisted", "description": "A talk", "tags": "talk,demo"}]})");

    // The second record covers what the first cannot: the audio form, which puts dimensions last,
    // a scale, and a script to run afterwards.
    ExportStrategy audio = webAndDevicesStrategy();
    audio.strategyIdentifier = ExportStrategyIdentifier::Audio;
    // JSON has no number for infinity. The time is still written as its four fields, [0, 0, 5, 0],
    // with the flags telling it from zero.
    audio.metadata.posterImageTime = platform::MediaTime::positiveInfinity();
    audio.exportSettings = ExportSettingsAudioOnly(ExportSettingsType::audio, ExporterIdentifier::gif,
                                                   ExportAudioFileFormat::aiff, ExportAudioCodec::AAC, 44100,
                                                   128000, false, ExportDimensions::scale(0.6666f));
    // The space in the file name has to come out as %20, since the URL is written in its encoded
    // form.
    audio.whenDone =
        ExportWhenDone::customScript(QUrl::fromLocalFile(QStringLiteral("/opt/hooks/after export.sh")));
    // The scale is written as 0.6666, not with the longer digits that the float has once it is
    // widened to a double.
    EXPECT_EQ(
        pythonReading(encodedOf(audio)),
        R"({"strategyIdentifier": "Audio", "metadata": {"posterImageTime": [0, 0, 5, 0]}, "exportSettings": {"type": "audio", "data": [{"settingsType": "audio", "exporterIdentifier": "gif", "format": 5, "audioCodec": 3, "audioSampleRateHz": 44100, "audioBitsPerSecond": 128000, "audioSeparateTracks": false, "dimensions": [1, 0.6666]}]}, "whenDone": [2, "file:///opt/hooks/after%20export.sh"]})");

    audio.whenDone = ExportWhenDone::openInApplication(QStringLiteral("org.example.Player"));
    // Only the end of the text is of interest here; the rest was compared in full just above.
    EXPECT_NE(pythonReading(encodedOf(audio)).find(R"("whenDone": [1, "org.example.Player"])"),
              std::string::npos);
}

TEST(ExportSerialForm, EveryRecordReadsBackAsWritten)
{
    const ExportStrategy full = fullStrategy();
    const ExportStrategy again = readBack(full);
    EXPECT_EQ(again.strategyIdentifier, full.strategyIdentifier);
    EXPECT_EQ(again.metadata, full.metadata);
    // Equality of the metadata is not enough for the time, so its four fields are compared one by
    // one.
    expectSameFields(*again.metadata.posterImageTime, *full.metadata.posterImageTime);
    // asAVFoundation() gives null for a record of another kind, so this stops the test before the
    // pointer is used.
    ASSERT_NE(again.exportSettings.asAVFoundation(), nullptr);
    EXPECT_EQ(*again.exportSettings.asAVFoundation(), *full.exportSettings.asAVFoundation());
    EXPECT_EQ(again.whenDone, full.whenDone);
    // The form carries the password itself; the redaction tested at the end applies to printed
    // text only.
    EXPECT_EQ(again.whenDone.uploadSettings()->password, QStringLiteral("hunter2-secret"));

    ExportStrategy other = webAndDevicesStrategy();
    EXPECT_EQ(readBack(other).metadata, ExportMetadata()) << "{} reads with every field absent";
    other.metadata.posterImageTime = platform::MediaTime(1, 0); // invalid, and kept as it is
    // This is 2026-03-01T09:30:00.123Z. The form holds whole seconds, so the 123 milliseconds are
    // gone after reading back.
    other.metadata.creationDate = QDateTime::fromMSecsSinceEpoch(1'772'357'400'123, QTimeZone::utc());
    other.exportSettings = ExportSettingsAudioOnly(
        ExportSettingsType::AVFoundation, ExporterIdentifier::audioOnly, ExportAudioFileFormat::m4a,
        ExportAudioCodec::AppleLossless, 96000, -1, true, ExportDimensions::custom({-5, 0}));
    // "type" comes from the record, and an audio record with another settingsType cannot be written.
    EXPECT_FALSE(other.encoded().ok());
    // The same record with the matching settingsType can be written. The bit rate of -1 and the
    // size of -5 by 0 show that neither direction checks ranges or clamps values.
    other.exportSettings = ExportSettingsAudioOnly(
        ExportSettingsType::audio, ExporterIdentifier::audioOnly, ExportAudioFileFormat::m4a,
        ExportAudioCodec::AppleLossless, 96000, -1, true, ExportDimensions::custom({-5, 0}));
    // A web address with a query and a fragment has to come back with both in place.
    other.whenDone = ExportWhenDone::customScript(QUrl(QStringLiteral("https://example.org/hook?a=1#b")));
    const ExportStrategy read = readBack(other);
    expectSameFields(*read.metadata.posterImageTime, *other.metadata.posterImageTime);
    // A time that is not valid is kept as a value; it does not turn into an absent field.
    EXPECT_FALSE(read.metadata.posterImageTime->isValid());
    EXPECT_EQ(read.metadata.creationDate, QDateTime::fromMSecsSinceEpoch(1'772'357'400'000, QTimeZone::utc()))
        << "whole seconds";
    const ExportSettingsAudioOnly* audio = read.exportSettings.asAudioOnly();
    // The audio kind is chosen on reading by the "type" that was written from the record.
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->format(), ExportAudioFileFormat::m4a);
    EXPECT_EQ(audio->audioCodec(), ExportAudioCodec::AppleLossless);
    EXPECT_EQ(audio->audioSampleRateHz(), 96000);
    EXPECT_EQ(audio->audioBitsPerSecond(), -1);
    EXPECT_TRUE(audio->audioSeparateTracks());
    EXPECT_EQ(audio->dimensions(), ExportDimensions::custom({-5, 0}));
    EXPECT_EQ(read.whenDone, other.whenDone);
}

TEST(ExportSerialForm, ScaleFactorsReadBackAsTheSameFloat)
{
    // The step is 0x10001, so each pattern has the same 16 bits in both halves, and 65535 steps
    // lead exactly from 0 to 0xffffffff. That gives 65536 patterns spread over signs, exponents
    // and fractions. The counter has 64 bits because a 32-bit one would wrap after the last
    // pattern and the loop would never end.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65537) {
        const float factor = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        // Infinities and NaN have no JSON number; the next test covers the refusal of NaN.
        if (!std::isfinite(factor))
            continue;
        const Result<nlohmann::ordered_json> json = ExportDimensions::scale(factor).json();
        ASSERT_TRUE(json.ok());
        // The value goes through its text and is parsed again, so the digits written are put to
        // the test and not just the number held in memory.
        const Result<ExportDimensions> read =
            ExportDimensions::fromJson(JsonDecoder(nlohmann::json::parse(json->dump())));
        ASSERT_TRUE(read.ok()) << json->dump();
        EXPECT_EQ(read->scaleFactor(), factor) << json->dump();
    }
    // Few digits are enough for the same float to come back, and the form uses no more than it
    // needs.
    EXPECT_EQ(ExportDimensions::scale(0.6666f).json()->dump(), "[1,0.6666]");
    EXPECT_EQ(ExportDimensions::scale(0.5f).json()->dump(), "[1,0.5]");
}

TEST(ExportSerialForm, ValuesWithoutASerialFormAreNotWritten)
{
    ExportStrategy strategy = webAndDevicesStrategy();
    ExportSettingsAVFoundation settings = webAndDevicesSettings();
    // A NaN cannot be written as a number. The error names the dimensions as a whole and not
    // element 1, where the factor would stand.
    settings.setDimensions(ExportDimensions::scale(std::nanf("")));
    strategy.exportSettings = settings;
    // An ASSERT inside the lambda leaves only the lambda, so the later calls still run and report
    // for themselves.
    const auto failsAt = [](const ExportStrategy& s, const char* path) {
        const Result<QByteArray> encoded = s.encoded();
        ASSERT_FALSE(encoded.ok()) << path;
        EXPECT_EQ(encoded.error().code(), platform::CoderInvalidValueError);
        EXPECT_EQ(failurePath(encoded.error()), path);
    };
    failsAt(strategy, "exportSettings.data[0].dimensions");

    strategy = webAndDevicesStrategy();
    // An AVFoundation record that calls itself audio. The fault lies between the record and its
    // kind, so the path ends at data[0] and names no field.
    const ExportSettingsAVFoundation mislabelled(
        ExportSettingsType::audio, ExporterIdentifier::AVFoundation, ExportDimensions::fullSize(),
        ExportFileFormat::automatic, ExportVideoCodec::automatic, false, ExportVideoQualityChoice::automatic,
        75, 0, ExportFrameRate::automatic, ExportAudioCodec::automatic, 0, 0, false);
    strategy.exportSettings = mislabelled;
    failsAt(strategy, "exportSettings.data[0]");

    strategy = webAndDevicesStrategy();
    // An invalid date is not an absent one: an absent date is left out of the form, while this one
    // is present and has no text to be written as.
    strategy.metadata.creationDate = QDateTime();
    failsAt(strategy, "metadata.creationDate");

    strategy = webAndDevicesStrategy();
    // A relative address without a scheme is refused. Element 0 of whenDone is the number of the
    // case, so the address is at index 1.
    strategy.whenDone = ExportWhenDone::customScript(QUrl(QStringLiteral("scripts/after.sh")));
    failsAt(strategy, "whenDone[1]");
}

TEST(ExportSerialForm, RefusedInputsNameTheirKindAndCodingPath)
{
    struct Case {
        // A plain function pointer is enough, since the lambdas made by AT capture nothing.
        void (*change)(nlohmann::ordered_json&);
        DecodingErrorKind kind;
        const char* path;
    };
    using Json = nlohmann::ordered_json;
// Commas in the argument have to stand inside parentheses, as those of Json::array({...}) do; a
// bare one would split it into two macro arguments.
#define AT(expression) [](Json& j) { expression; }
    // A missing key is keyNotFound. A null, or an array that ends too soon, is valueNotFound: [1,
    // 30] for a time fails at index 2, the first element it lacks. A value of the wrong JSON type
    // is typeMismatch, such as 0 for a boolean or 1.5 for a whole number. A value of the right
    // type that is not allowed is dataCorrupted, such as frame rate 3001, the date 2026-02-30, or
    // 1e39, which is too large for a float. The path leads to the innermost place that failed.
    const Case cases[] = {
        {AT(j.erase("whenDone")), DecodingErrorKind::keyNotFound, "whenDone"},
        {AT(j["metadata"] = nullptr), DecodingErrorKind::valueNotFound, "metadata"},
        {AT(j["strategyIdentifier"] = "webanddevices"), DecodingErrorKind::dataCorrupted,
         "strategyIdentifier"},
        {AT(j["strategyIdentifier"] = 0), DecodingErrorKind::typeMismatch, "strategyIdentifier"},
        {AT(j["metadata"] = Json::array()), DecodingErrorKind::typeMismatch, "metadata"},
        {AT(j["metadata"]["tags"] = Json::array({"a", 2})), DecodingErrorKind::typeMismatch,
         "metadata.tags[1]"},
        {AT(j["metadata"]["name"] = false), DecodingErrorKind::typeMismatch, "metadata.name"},
        {AT(j["metadata"]["creationDate"] = "2026-03-01 09:30:00"), DecodingErrorKind::dataCorrupted,
         "metadata.creationDate"},
        {AT(j["metadata"]["creationDate"] = "2026-02-30T09:30:00Z"), DecodingErrorKind::dataCorrupted,
         "metadata.creationDate"},
        {AT(j["metadata"]["creationDate"] = "2026-03-01T09:30:00.5Z"), DecodingErrorKind::dataCorrupted,
         "metadata.creationDate"},
        {AT(j["metadata"]["creationDate"] = "2026-03-01T09:30:00+01:00"), DecodingErrorKind::dataCorrupted,
         "metadata.creationDate"},
        {AT(j["metadata"]["posterImageTime"] = Json::array({1, 30})), DecodingErrorKind::valueNotFound,
         "metadata.posterImageTime[2]"},
        {AT(j["metadata"]["posterImageTime"] = Json::array({1, 3000000000, 1, 0})),
         DecodingErrorKind::dataCorrupted, "metadata.posterImageTime[1]"},
        {AT(j["metadata"]["posterImageTime"] = Json::array({1, 30, -1, 0})), DecodingErrorKind::dataCorrupted,
         "metadata.posterImageTime[2]"},
        {AT(j["metadata"]["posterImageTime"] = Json::array({1, 30, 1, 0.5})), DecodingErrorKind::typeMismatch,
         "metadata.posterImageTime[3]"},
        {AT(j["exportSettings"].erase("type")), DecodingErrorKind::keyNotFound, "exportSettings.type"},
        {AT(j["exportSettings"]["type"] = "gif"), DecodingErrorKind::dataCorrupted, "exportSettings.type"},
        {AT(j["exportSettings"]["data"] = Json::array()), DecodingErrorKind::valueNotFound,
         "exportSettings.data[0]"},
        {AT(j["exportSettings"]["data"] = Json::object()), DecodingErrorKind::typeMismatch,
         "exportSettings.data"},
        // An Web & Devices record read as an audio record: its format 0 is no audio file format.
        {AT(j["exportSettings"]["type"] = "audio"), DecodingErrorKind::dataCorrupted,
         "exportSettings.data[0].format"},
        {AT(j["exportSettings"]["data"][0].erase("audioSeparateTracks")), DecodingErrorKind::keyNotFound,
         "exportSettings.data[0].audioSeparateTracks"},
        {AT(j["exportSettings"]["data"][0]["multipass"] = 0), DecodingErrorKind::typeMismatch,
         "exportSettings.data[0].multipass"},
        {AT(j["exportSettings"]["data"][0]["videoQualityLevel"] = nullptr), DecodingErrorKind::valueNotFound,
         "exportSettings.data[0].videoQualityLevel"},
        {AT(j["exportSettings"]["data"][0]["videoBitsPerSecond"] = 1.5), DecodingErrorKind::typeMismatch,
         "exportSettings.data[0].videoBitsPerSecond"},
        {AT(j["exportSettings"]["data"][0]["format"] = 4), DecodingErrorKind::dataCorrupted,
         "exportSettings.data[0].format"},
        {AT(j["exportSettings"]["data"][0]["frameRate"] = 3001), DecodingErrorKind::dataCorrupted,
         "exportSettings.data[0].frameRate"},
        {AT(j["exportSettings"]["data"][0]["settingsType"] = "AVfoundation"),
         DecodingErrorKind::dataCorrupted, "exportSettings.data[0].settingsType"},
        {AT(j["exportSettings"]["data"][0]["dimensions"] = Json::array({1})),
         DecodingErrorKind::valueNotFound, "exportSettings.data[0].dimensions[1]"},
        {AT(j["exportSettings"]["data"][0]["dimensions"] = Json::array({1, 1e39})),
         DecodingErrorKind::dataCorrupted, "exportSettings.data[0].dimensions[1]"},
        {AT(j["exportSettings"]["data"][0]["dimensions"] = Json::array({2, Json::array({1280})})),
         DecodingErrorKind::valueNotFound, "exportSettings.data[0].dimensions[1][1]"},
        {AT(j["exportSettings"]["data"][0]["dimensions"] = Json::array({3})),
         DecodingErrorKind::dataCorrupted, "exportSettings.data[0].dimensions[0]"},
        {AT(j["exportSettings"]["data"][0]["dimensions"] = Json::array()), DecodingErrorKind::valueNotFound,
         "exportSettings.data[0].dimensions[0]"},
        {AT(j["whenDone"] = "nothing"), DecodingErrorKind::typeMismatch, "whenDone"},
        {AT(j["whenDone"] = Json::array({4})), DecodingErrorKind::dataCorrupted, "whenDone[0]"},
        {AT(j["whenDone"] = Json::array({3})), DecodingErrorKind::valueNotFound, "whenDone[1]"},
        {AT(j["whenDone"] = Json::array({1, 7})), DecodingErrorKind::typeMismatch, "whenDone[1]"},
        {AT(j["whenDone"] = Json::array({2, "after.sh"})), DecodingErrorKind::dataCorrupted, "whenDone[1]"},
        {AT(j["whenDone"] = Json::array({2, "http://exa mple.org/"})), DecodingErrorKind::dataCorrupted,
         "whenDone[1]"},
        {AT(j["whenDone"] = Json::array({3, {{"account", "a"}, {"category", "c"}}})),
         DecodingErrorKind::keyNotFound, "whenDone[1].password"},
    };
#undef AT
    for (const Case& c : cases) {
        // Parsed anew for each case, so that one change never meets another and the error can come
        // only from the change under test.
        nlohmann::ordered_json form = nlohmann::ordered_json::parse(kWebAndDevicesForm);
        c.change(form);
        const Result<ExportStrategy> decoded =
            ExportStrategy::decoded(QByteArray::fromStdString(form.dump()));
        // The altered form is printed with each failure, since the cases have no names of their
        // own.
        ASSERT_FALSE(decoded.ok()) << form.dump();
        EXPECT_EQ(platform::decodingErrorKind(decoded.error()), c.kind) << form.dump();
        EXPECT_EQ(failurePath(decoded.error()), c.path) << form.dump();
        EXPECT_EQ(decoded.error().domain(), platform::CocoaErrorDomain);
        // The path has to be in the message as well, so that the text of the error alone tells
        // where the input is wrong.
        EXPECT_TRUE(decoded.error().localizedDescription().contains(QString::fromLatin1(c.path)))
            << decoded.error().localizedDescription().toStdString();
    }

    // Text that breaks off is refused with the same kind as a bad value; no path is asked for,
    // since nothing was parsed that it could point into.
    const Result<ExportStrategy> notJson = ExportStrategy::decoded("{\"strategyIdentifier\": ");
    ASSERT_FALSE(notJson.ok());
    EXPECT_EQ(platform::decodingErrorKind(notJson.error()), DecodingErrorKind::dataCorrupted);
}

TEST(ExportSerialForm, UnknownKeysAndExtraElementsAreNotRead)
{
    nlohmann::ordered_json form = nlohmann::ordered_json::parse(kWebAndDevicesForm);
    form["comment"] = "ignored";
    form["metadata"]["rating"] = 5;
    // Surplus is passed over at both levels: the third number in the size and the element after
    // it. What remains reads as 1280 x 720.
    form["exportSettings"]["data"][0]["dimensions"] = {2, {1280, 720, 5}, "extra"};
    // Only the first element of data is the record, so a second one is not read even if it has the
    // wrong type.
    form["exportSettings"]["data"].push_back("not a record");
    // Case 0 takes no value, so nothing after the number is looked at.
    form["whenDone"] = {0, 9, "x"};
    const Result<ExportStrategy> decoded = ExportStrategy::decoded(QByteArray::fromStdString(form.dump()));
    ASSERT_TRUE(decoded.ok()) << decoded.error().localizedDescription().toStdString();
    EXPECT_EQ(decoded->exportSettings.dimensions(), ExportDimensions::custom({1280, 720}));
    EXPECT_EQ(decoded->whenDone.kind(), ExportWhenDone::Case::nothing);

    // "type" chooses the kind; the record's own settingsType is read as it is.
    form = nlohmann::ordered_json::parse(kWebAndDevicesForm);
    // The outer "type" still says AVFoundation, so the two now disagree.
    form["exportSettings"]["data"][0]["settingsType"] = "audio";
    const Result<ExportStrategy> mislabelled =
        ExportStrategy::decoded(QByteArray::fromStdString(form.dump()));
    ASSERT_TRUE(mislabelled.ok());
    ASSERT_NE(mislabelled->exportSettings.asAVFoundation(), nullptr);
    EXPECT_EQ(mislabelled->exportSettings.settingsType(), ExportSettingsType::audio);
    // Reading is more lenient than writing here: the record is accepted with its odd settingsType,
    // but encoded() refuses it by the rule tested above. A strategy that was read is therefore not
    // sure to be writable.
    EXPECT_FALSE(mislabelled->encoded().ok()) << "and such a record is not written";
}

TEST(ExportSerialForm, ThePasswordIsRedactedInEveryPrintedForm)
{
    const ExportStrategy strategy = fullStrategy();
    const YouTubeUploadSettings upload = *strategy.whenDone.uploadSettings();
    QString streamed;
    // The temporary QDebug ends with this statement, so its text is complete in the string before
    // it is looked at.
    QDebug(&streamed) << strategy << strategy.whenDone << upload;
    QString logged;
    // Passing null puts Qt's default handler in place and returns the one that was active, which
    // is kept so that it can be put back.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // The handler must be a plain function pointer, so the lambda cannot capture. It reaches the
    // local string through this static pointer instead.
    static QString* capture = nullptr;
    capture = &logged;
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { *capture += message; });
    qInfo() << strategy;
    qWarning() << strategy.whenDone;
    // Put back before any check runs. The handler writes to a local string and must not stay
    // installed after the test has ended.
    qInstallMessageHandler(previous);

    // Covers each way to text: the descriptions called directly, the stream operators, and the
    // message log, where both messages were appended to one string.
    for (const QString& text : {strategy.debugDescription(), strategy.whenDone.debugDescription(),
                                upload.debugDescription(), streamed, logged}) {
        // Looks for the first part of the password only, so a shortened copy of it would be found
        // too.
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<redacted>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("me@example.org"))) << "the rest is shown";
    }

    // Nor does a failure to read such a strategy quote it.
    nlohmann::ordered_json form = nlohmann::ordered_json::parse(encodedOf(strategy).toStdString());
    // The wrong type is put into the same object as the password, so the reader fails right beside
    // it and any quoting of that object would show.
    form["whenDone"][1]["tags"] = 1;
    const Result<ExportStrategy> decoded = ExportStrategy::decoded(QByteArray::fromStdString(form.dump()));
    ASSERT_FALSE(decoded.ok());
    // The message may name the path of the fault but must not repeat the contents of the upload
    // settings.
    EXPECT_FALSE(decoded.error().localizedDescription().contains(QStringLiteral("hunter2")));
}
