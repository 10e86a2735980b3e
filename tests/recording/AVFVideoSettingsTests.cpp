/*
 * Checks how AVFVideoSettings turns its fields into the nested dictionary that outputSettings()
 * returns. Fields left unset add no key, so each dictionary test sets a few fields and compares
 * the whole map, which also catches a key that should not be there. Picture settings such as codec
 * and size sit at the top level, while compression settings are gathered under
 * VideoCompressionPropertiesKey, which appears only when one of them is set. codecType gives a
 * codec's string without needing a settings object.
 */
#include "platform/media/MediaSettingsKeys.h"
#include "recording/AVFVideoSettings.h"

#include <gtest/gtest.h>

using Settings = AVFVideoSettings;

namespace {

// The dictionary expected under VideoColorPropertiesKey for Color::rec709. One enum value stands
// for three entries, and the tests require all three together.
const QVariantMap rec709{
    {platform::VideoColorPrimariesKey, platform::VideoColorPrimaries_ITU_R_709_2},
    {platform::VideoTransferFunctionKey, platform::VideoTransferFunction_ITU_R_709_2},
    {platform::VideoYCbCrMatrixKey, platform::VideoYCbCrMatrix_ITU_R_709_2},
};

} // namespace

TEST(AVFVideoSettings, NothingSetGivesAnEmptyDictionary)
{
    EXPECT_TRUE(Settings().outputSettings().isEmpty());
}

TEST(AVFVideoSettings, IOSurfaceOnlyWhenTrue)
{
    Settings settings;
    settings.useIOSurface = false;
    EXPECT_TRUE(settings.outputSettings().isEmpty());
    // false gives the same result as leaving the field unset, no key at all. true gives the key
    // with an empty dictionary as its value, so the presence of the key is what carries the
    // setting.
    settings.useIOSurface = true;
    EXPECT_EQ(settings.outputSettings(), (QVariantMap{{platform::SurfacePropertiesKey, QVariantMap()}}));
}

TEST(AVFVideoSettings, CompressionSettingsGoIntoTheirOwnDictionary)
{
    Settings bitRateOnly;
    bitRateOnly.averageBitRate = 5'000'000;
    EXPECT_EQ(bitRateOnly.outputSettings(),
              (QVariantMap{{platform::VideoCompressionPropertiesKey,
                            QVariantMap{{platform::VideoAverageBitRateKey, qint64(5'000'000)}}}}));

    // Eight compression fields at once. None may appear at the top level, since the result has to
    // be a map with the single key VideoCompressionPropertiesKey.
    Settings all;
    all.quality = 0.5f;
    all.profileLevel = Settings::ProfileLevel::H264Main31;
    all.maxKeyFrameInterval = 30;
    all.maxKeyFrameIntervalDuration = 2.0f;
    all.h264EntropyMode = Settings::H264EntropyMode::CABAC;
    // Unlike a false useIOSurface, this false must be written out: unset, false and true are three
    // different results here.
    all.allowFrameReordering = false;
    all.expectedSourceFrameRate = 30.0f;
    all.averageNonDroppableFrameRate = 10.0f;
    const QVariantMap expected{
        {platform::VideoQualityKey, 0.5f},
        {platform::VideoProfileLevelKey, platform::VideoProfileLevelH264Main31},
        {platform::VideoMaxKeyFrameIntervalKey, qint64(30)},
        {platform::VideoMaxKeyFrameIntervalDurationKey, 2.0f},
        {platform::VideoH264EntropyModeKey, platform::VideoH264EntropyModeCABAC},
        {platform::VideoAllowFrameReorderingKey, false},
        {platform::VideoExpectedSourceFrameRateKey, 30.0f},
        {platform::VideoAverageNonDroppableFrameRateKey, 10.0f},
    };
    EXPECT_EQ(all.outputSettings(), (QVariantMap{{platform::VideoCompressionPropertiesKey, expected}}));
}

TEST(AVFVideoSettings, PictureSettingsGoIntoTheSettings)
{
    Settings settings;
    settings.pixelFormatType = 0x34323076; // "420v"
    settings.codec = Settings::Codec::jpeg;
    settings.videoWidth = 1920;
    settings.videoHeight = 1080;
    settings.scalingMode = Settings::ScalingMode::resizeAspectFill;
    settings.color = Settings::Color::rec709;
    const QVariantMap expected{
        {platform::PixelFormatTypeKey, quint32(0x34323076)},
        {platform::VideoCodecKey, platform::VideoCodecTypeJPEG},
        {platform::VideoWidthKey, qint64(1920)},
        {platform::VideoHeightKey, qint64(1080)},
        {platform::VideoScalingModeKey, platform::VideoScalingModeResizeAspectFill},
        {platform::VideoColorPropertiesKey, rec709},
    };
    EXPECT_EQ(settings.outputSettings(), expected);
}

TEST(AVFVideoSettings, CodecTypes)
{
    // The last two types are spelled out as literal strings, so for them the table checks the text
    // itself and not just that the same constant is used.
    const std::pair<Settings::Codec, QString> table[] = {
        {Settings::Codec::h264, platform::VideoCodecTypeH264},
        {Settings::Codec::h265, platform::VideoCodecTypeHEVC},
        {Settings::Codec::jpeg, platform::VideoCodecTypeJPEG},
        {Settings::Codec::proRes4444, platform::VideoCodecTypeProRes4444},
        {Settings::Codec::proRes422, platform::VideoCodecTypeProRes422},
        {Settings::Codec::proRes4444XQ, QStringLiteral("ap4x")},
        {Settings::Codec::proRes422HQ, QStringLiteral("apch")},
    };
    for (const auto& [codec, type] : table)
        EXPECT_EQ(Settings::codecType(codec), type);
}

TEST(AVFVideoSettings, CaptureSettingsOfBothOutputChoices)
{
    Settings standard;
    standard.codec = Settings::Codec::h264;
    standard.color = Settings::Color::rec709;
    standard.profileLevel = Settings::ProfileLevel::H264HighAutoLevel;
    standard.allowFrameReordering = true;
    const QVariantMap standardExpected{
        {platform::VideoCodecKey, platform::VideoCodecTypeH264},
        {platform::VideoColorPropertiesKey, rec709},
        {platform::VideoCompressionPropertiesKey,
         QVariantMap{{platform::VideoProfileLevelKey, platform::VideoProfileLevelH264HighAutoLevel},
                     {platform::VideoAllowFrameReorderingKey, true}}},
    };
    EXPECT_EQ(standard.outputSettings(), standardExpected);

    // Only codec and colour are set, so the map must lack the compression dictionary altogether,
    // not hold an empty one.
    Settings proRes;
    proRes.codec = Settings::Codec::proRes422;
    proRes.color = Settings::Color::rec709;
    const QVariantMap proResExpected{
        {platform::VideoCodecKey, platform::VideoCodecTypeProRes422},
        {platform::VideoColorPropertiesKey, rec709},
    };
    EXPECT_EQ(proRes.outputSettings(), proResExpected);
}
