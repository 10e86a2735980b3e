/*
 * Pins down how a SessionConfiguration becomes JSON, is read back, compared and kept in the user
 * defaults. The plain tests use encoded() and decoded() in memory, and reach many failing forms by
 * changing one field in the JSON of fullConfiguration(). The storage tests use a fixture with a
 * defaults file of its own and go through saveSessionConfiguration and loadSessionConfiguration.
 * At that level a failure is no longer an error value: a load gives std::nullopt, and a failed
 * save leaves the stored value as it was.
 */
#include "platform/core/UserDefaults.h"
#include "recording/SessionConfiguration.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using Configuration = SessionConfiguration;

namespace {

const QString key = defaultConfigurationKey;

// All six fields differ from those of a default configuration, which has output 0, resolution 0,
// no camera, system audio off, gain 1 and no microphones. A field lost in encoding or decoding
// therefore can't slip through the comparisons.
Configuration fullConfiguration()
{
    Configuration configuration;
    configuration.output = Configuration::OutputChoice::proRes;
    configuration.resolution = Configuration::VideoResolution::hd720;
    // The accented letter takes the id outside ASCII, so the round trip also covers the text
    // encoding of the JSON.
    configuration.cameraDeviceUID = QStringLiteral("usb-Camera_\u00e9-video-index0");
    configuration.systemAudio = true;
    configuration.systemAudioInputGain = 0.7f;
    configuration.audioDeviceConfigs = {{QStringLiteral("alsa_input.usb-mic"), 0.3f},
                                        {QStringLiteral("virtual-mic"), 1.0f}};
    return configuration;
}

// Takes the encoded value without checking for failure, so it suits only configurations that can
// be encoded, which rules out NaN or infinite gains and volumes.
nlohmann::json jsonOf(const Configuration& configuration)
{
    return nlohmann::json::parse(configuration.encoded().value().toStdString());
}

class SessionConfigurationStorage : public testing::Test {
protected:
    // Must stay above defaults: members are built in order, so the directory exists before its
    // path is used, and they are destroyed in reverse, so the directory goes last. Each test gets
    // a new fixture and thus starts with nothing stored.
    QTemporaryDir folder;
    platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
};

} // namespace

TEST(SessionConfiguration, ReadBackFromItsJsonIsEqual)
{
    // The default configuration is the second sample because it has no camera, and its JSON
    // therefore lacks that key.
    for (const Configuration& configuration : {fullConfiguration(), Configuration()}) {
        const platform::Result<Configuration> decoded =
            Configuration::decoded(configuration.encoded().value());
        ASSERT_TRUE(decoded.ok()) << decoded.error().localizedDescription().toStdString();
        EXPECT_EQ(decoded.value(), configuration);
    }
}

TEST(SessionConfiguration, JsonHasTheFieldNamesAndRawValues)
{
    const nlohmann::json json = jsonOf(fullConfiguration());
    // Choices are stored as numbers, here proRes as 1 and hd720 as 3. Renumbering the choices
    // would change the meaning of configurations already saved.
    EXPECT_EQ(json["output"], 1);
    EXPECT_EQ(json["resolution"], 3);
    EXPECT_EQ(json["cameraDeviceUID"], "usb-Camera_\u00e9-video-index0");
    EXPECT_EQ(json["systemAudio"], true);
    // 0.7 has no exact binary form, so the number is brought back to float and compared with a
    // small tolerance.
    EXPECT_FLOAT_EQ(json["systemAudioInputGain"].get<float>(), 0.7f);
    ASSERT_EQ(json["audioDeviceConfigs"].size(), 2u);
    EXPECT_EQ(json["audioDeviceConfigs"][0]["deviceUID"], "alsa_input.usb-mic");
    // The count catches a field that is written in addition to the expected ones.
    EXPECT_EQ(json.size(), 6u);

    EXPECT_FALSE(jsonOf(Configuration()).contains("cameraDeviceUID")) << "no camera, no key";
}

TEST(SessionConfiguration, MissingOrNullCameraReadsAsNoCameraAndKeyOrderIsFree)
{
    // The first form has its keys in reverse and no camera key. The second has a null camera and a
    // key the decoder doesn't know, which must be skipped. The gain may be written as 1 or as 1.0.
    const char* forms[] = {
        R"({"audioDeviceConfigs":[],"systemAudioInputGain":1,"systemAudio":false,"resolution":0,"output":0})",
        R"({"output":0,"resolution":0,"cameraDeviceUID":null,"systemAudio":false,"systemAudioInputGain":1.0,
            "audioDeviceConfigs":[],"somethingNewer":"ignored"})",
    };
    for (const char* form : forms) {
        const platform::Result<Configuration> decoded = Configuration::decoded(QByteArray(form));
        ASSERT_TRUE(decoded.ok()) << form;
        EXPECT_EQ(decoded.value(), Configuration());
        EXPECT_FALSE(decoded->cameraDeviceUID.has_value());
    }
}

TEST(SessionConfiguration, UnreadableFormsAreErrors)
{
    const nlohmann::json valid = jsonOf(fullConfiguration());
    // Changes one field in a copy of a valid document, so a refusal can come only from that field.
    const auto with = [&](const char* field, nlohmann::json value) {
        nlohmann::json changed = valid;
        changed[field] = std::move(value);
        return changed.dump();
    };
    const auto without = [&](const char* field) {
        nlohmann::json changed = valid;
        changed.erase(field);
        return changed.dump();
    };
    // The numbers lie just outside the valid ranges: output allows 0 and 1, resolution 0 to 3.
    // Types are not converted, so "0" is no output and 1 is no boolean. A microphone entry needs
    // both its deviceUID and its volume. There is no row without cameraDeviceUID, because that
    // field may be absent.
    const std::string forms[] = {
        "",
        "not json",
        "[]",
        "null",
        with("output", 2),
        with("output", -1),
        with("output", "0"),
        with("resolution", 4),
        with("resolution", 1.5),
        with("cameraDeviceUID", 17),
        with("systemAudio", 1),
        with("systemAudioInputGain", "1"),
        with("systemAudioInputGain", nullptr),
        with("audioDeviceConfigs", nlohmann::json::object()),
        with("audioDeviceConfigs", nlohmann::json::array({{{"deviceUID", "mic"}}})),
        with("audioDeviceConfigs", nlohmann::json::array({{{"volume", 1}}})),
        with("audioDeviceConfigs", nlohmann::json::array({{{"deviceUID", nullptr}, {"volume", 1}}})),
        with("audioDeviceConfigs", nlohmann::json::array({"mic"})),
        without("output"),
        without("resolution"),
        without("systemAudio"),
        without("systemAudioInputGain"),
        without("audioDeviceConfigs"),
    };
    for (const std::string& form : forms)
        EXPECT_FALSE(Configuration::decoded(QByteArray::fromStdString(form)).ok()) << form;
}

TEST(SessionConfiguration, EqualityComparesEveryFieldAndMicrophoneOrder)
{
    const Configuration base = fullConfiguration();
    EXPECT_EQ(base, fullConfiguration());

    Configuration louder = base;
    louder.audioDeviceConfigs[0].volume = 0.31f;
    // The same microphones in another order make a different configuration, so the order of the
    // list is part of its value.
    Configuration reordered = base;
    std::swap(reordered.audioDeviceConfigs[0], reordered.audioDeviceConfigs[1]);
    Configuration noCamera = base;
    noCamera.cameraDeviceUID.reset();
    // Holds an empty string instead of nothing. It is compared only with noCamera, the value it
    // could most easily be confused with.
    Configuration emptyCamera = base;
    emptyCamera.cameraDeviceUID = QString();
    Configuration gain = base;
    gain.systemAudioInputGain = 0.5f;
    Configuration fewer = base;
    fewer.audioDeviceConfigs.removeLast();
    for (const Configuration& other : {louder, reordered, noCamera, gain, fewer})
        EXPECT_NE(other, base);
    EXPECT_NE(noCamera, emptyCamera) << "an empty id is still a camera";
}

TEST(SessionConfiguration, RawValuesOutsideTheChoicesGiveNone)
{
    EXPECT_EQ(Configuration::outputChoice(0), Configuration::OutputChoice::standard);
    EXPECT_EQ(Configuration::outputChoice(1), Configuration::OutputChoice::proRes);
    // The conversion returns an optional, so a number from outside can be refused before it
    // becomes an enum value that names no choice.
    EXPECT_EQ(Configuration::outputChoice(2), std::nullopt);
    EXPECT_EQ(Configuration::videoResolution(3), Configuration::VideoResolution::hd720);
    EXPECT_EQ(Configuration::videoResolution(4), std::nullopt);
    EXPECT_EQ(Configuration::videoResolution(-1), std::nullopt);
}

TEST_F(SessionConfigurationStorage, SavedAsDataAndLoadedBack)
{
    saveSessionConfiguration(defaults, key, fullConfiguration());
    EXPECT_TRUE(defaults.data(key).has_value());
    EXPECT_FALSE(defaults.string(key).has_value()) << "the configuration is a data value, not a string";

    // A second object on the same path reads the value while the first still exists, so the load
    // does not go through the object that saved it.
    const platform::UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(loadSessionConfiguration(reopened, key), fullConfiguration());
}

TEST_F(SessionConfigurationStorage, UnreadableStoredValuesLoadAsNothing)
{
    EXPECT_EQ(loadSessionConfiguration(defaults, key), std::nullopt) << "nothing stored";

    const QByteArray json = fullConfiguration().encoded().value();
    // The text is valid JSON for a configuration, and only its stored type is wrong. Loading must
    // not fall back to reading strings.
    defaults.setValue(key, QString::fromUtf8(json));
    EXPECT_EQ(loadSessionConfiguration(defaults, key), std::nullopt) << "a string is no data value";

    defaults.setValue(key, QByteArray("{\"output\": 2"));
    EXPECT_EQ(loadSessionConfiguration(defaults, key), std::nullopt);

    QByteArray unknownOutput = json;
    // Relies on the encoder writing no space after the colon. If the layout changed, nothing would
    // be replaced, the value would load and the check below would fail.
    unknownOutput.replace("\"output\":1", "\"output\":2");
    defaults.setValue(key, unknownOutput);
    EXPECT_EQ(loadSessionConfiguration(defaults, key), std::nullopt);
}

TEST_F(SessionConfigurationStorage, FailedEncodingLeavesTheStoredValue)
{
    saveSessionConfiguration(defaults, key, fullConfiguration());
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // JSON has no notation for NaN or infinity, so encoding has to fail. Both places that hold
        // a float are tried, the system audio gain here and a microphone's volume below.
        Configuration unencodable = Configuration();
        unencodable.systemAudioInputGain = bad;
        EXPECT_FALSE(unencodable.encoded().ok());
        saveSessionConfiguration(defaults, key, unencodable);
        Configuration badVolume = Configuration();
        badVolume.audioDeviceConfigs = {{QStringLiteral("mic"), bad}};
        saveSessionConfiguration(defaults, key, badVolume);
    }
    // After four failed saves, two for each bad number, the configuration saved first is still the
    // one loaded.
    EXPECT_EQ(loadSessionConfiguration(defaults, key), fullConfiguration());
}

TEST_F(SessionConfigurationStorage, DeeplyNestedStoredValueLoadsAsNothing)
{
    // An otherwise valid configuration with hostile nesting under a key the decoder reads or skips.
    for (const qsizetype depth : {qsizetype(10'000), qsizetype(1'000'000)}) {
        for (const char* field : {"cameraDeviceUID", "audioDeviceConfigs", "unknown"}) {
            nlohmann::json json = jsonOf(fullConfiguration());
            // A short placeholder is encoded first and then swapped for the brackets in the
            // finished text. The deep value thus never has to be built or written out as a JSON
            // object, which would recurse once per level.
            json[field] = "nested";
            const QByteArray nested = QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
            defaults.setValue(key, QByteArray::fromStdString(json.dump()).replace("\"nested\"", nested));
            // The result is the same under "unknown", although an unknown key with a plain value
            // is ignored. The depth itself makes the document unreadable, and loading has to
            // return normally even at a million levels.
            EXPECT_EQ(loadSessionConfiguration(defaults, key), std::nullopt)
                << depth << " deep under " << field;
        }
    }
}
