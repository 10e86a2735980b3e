/*
 * Pins the rules by which export choices turn into values: raw values in both directions, frame
 * durations, file extensions, bit-rate estimates and picture sizes. fromRawValue gives an empty
 * optional for a value outside the table of its type, and rawValue goes the other way. Tests of
 * settings start from webAndDevicesSettings() and change only the fields they are about. The
 * settings tests near the end check that a record keeps its kind, copies by value and compares by
 * its fields.
 */
#include "ExportModelSamples.h"
#include "export/model/EstimatedMegabitsPerSecond.h"
#include "export/model/ExportAudioFileFormat.h"
#include "export/model/ExportDimensionsChoice.h"
#include "export/model/ExportFrameRate.h"
#include "export/model/ExportStrategyIdentifier.h"

#include <gtest/gtest.h>
#include <limits>

using platform::MediaTime;

TEST(ExportChoices, RawValuesMatchExactlyAndOthersGiveNone)
{
    EXPECT_EQ(fromRawValue<ExportStrategyIdentifier>(QStringLiteral("WebAndDevices")),
              ExportStrategyIdentifier::WebAndDevices);
    EXPECT_EQ(rawValue(ExportStrategyIdentifier::Audio), QStringLiteral("Audio"));
    EXPECT_EQ(rawValue(ExporterIdentifier::audioOnly), QStringLiteral("audioOnly"));
    EXPECT_EQ(rawValue(ExportSettingsType::audio), QStringLiteral("audio"));
    // Text must match exactly: neither letter case nor surrounding spaces are forgiven.
    for (const char* text : {"webanddevices", " WebAndDevices", "WebAndDevices ", ""})
        EXPECT_EQ(fromRawValue<ExportStrategyIdentifier>(QString::fromLatin1(text)), std::nullopt) << text;

    EXPECT_EQ(fromRawValue<ExportAudioFileFormat>(4), ExportAudioFileFormat::wav);
    // The raw values have gaps: 4 is wav while 3 is nothing, so a range check could not replace
    // the table lookup.
    EXPECT_EQ(fromRawValue<ExportAudioFileFormat>(3), std::nullopt);
    EXPECT_EQ(fromRawValue<ExportAudioFileFormat>(0), std::nullopt);
    EXPECT_EQ(fromRawValue<ExportFrameRate>(0), ExportFrameRate::automatic);
    EXPECT_EQ(fromRawValue<ExportFrameRate>(2398), ExportFrameRate::fps2398);
    // A rate's raw value is its frames per second times one hundred, as 2398 for 23.98. A value
    // near a known one, such as 3001, is not rounded to it.
    EXPECT_EQ(fromRawValue<ExportFrameRate>(3001), std::nullopt);
    EXPECT_EQ(fromRawValue<ExportVideoCodec>(7), ExportVideoCodec::ProRes4444XQ);
    EXPECT_EQ(fromRawValue<ExportVideoCodec>(8), std::nullopt);
    EXPECT_EQ(fromRawValue<ExportFileFormat>(-1), std::nullopt);
}

TEST(ExportChoices, EveryCaseRoundTripsThroughItsRawValue)
{
    // Works on a table of any choice type, since decltype of the member gives the plain enum type.
    // Two entries sharing a raw value would fail here, because the lookup can give back only one
    // of them.
    const auto check = [](const auto& table) {
        for (const auto& entry : table)
            EXPECT_EQ(fromRawValue<decltype(entry.choice)>(rawValue(entry.choice)), entry.choice);
    };
    // The tables are listed by hand, so a new choice type is covered only once it is added here.
    check(RawValues<ExportStrategyIdentifier>::table);
    check(RawValues<ExporterIdentifier>::table);
    check(RawValues<ExportSettingsType>::table);
    check(RawValues<ExportFileFormat>::table);
    check(RawValues<ExportVideoCodec>::table);
    check(RawValues<ExportVideoQualityChoice>::table);
    check(RawValues<ExportAudioCodec>::table);
    check(RawValues<ExportAudioFileFormat>::table);
    check(RawValues<ExportFrameRate>::table);
    check(RawValues<ExportDimensionsChoice>::table);
}

TEST(ExportChoices, FrameDurationsKeepTheirNumerators)
{
    const MediaTime source(1, 25);
    struct Case {
        ExportFrameRate rate;
        qint64 value;
        qint32 timescale;
    };
    // The fields are compared one by one, so a reduced fraction fails: 100/6000 must not become
    // 1/60. The rates with a 1001 numerator are the exact broadcast ones: 30000/1001 is about
    // 29.97 frames per second.
    for (const Case& c :
         {Case{ExportFrameRate::fps60, 100, 6000}, Case{ExportFrameRate::fps5994, 1001, 60000},
          Case{ExportFrameRate::fps2997, 1001, 30000}, Case{ExportFrameRate::fps2398, 1001, 24000},
          Case{ExportFrameRate::fps5, 100, 500}}) {
        const MediaTime duration = frameDuration(c.rate, source);
        EXPECT_EQ(duration.value, c.value) << rawValue(c.rate);
        EXPECT_EQ(duration.timescale, c.timescale) << rawValue(c.rate);
        EXPECT_TRUE(duration.isNumeric());
    }
    // The automatic rate hands back the source's duration unchanged.
    const MediaTime automatic = frameDuration(ExportFrameRate::automatic, source);
    EXPECT_EQ(automatic.value, 1);
    EXPECT_EQ(automatic.timescale, 25);
}

TEST(ExportChoices, FileExtensionLooksAtTheCodecsOnlyForTheAutomaticFormat)
{
    struct Case {
        ExportFileFormat format;
        ExportVideoCodec video;
        ExportAudioCodec audio;
        const char* extension;
    };
    // Under the automatic format one codec outside H264, AAC and automatic is enough for mov: H264
    // with LPCM gives mov. A format chosen outright wins over the codecs, so MPEG4 stays mp4 even
    // with ProRes4444 and LPCM.
    const Case cases[] = {
        {ExportFileFormat::automatic, ExportVideoCodec::H264, ExportAudioCodec::AAC, "mp4"},
        {ExportFileFormat::automatic, ExportVideoCodec::automatic, ExportAudioCodec::automatic, "mp4"},
        {ExportFileFormat::automatic, ExportVideoCodec::H264, ExportAudioCodec::LPCM, "mov"},
        {ExportFileFormat::automatic, ExportVideoCodec::automatic, ExportAudioCodec::AppleLossless, "mov"},
        {ExportFileFormat::automatic, ExportVideoCodec::H265, ExportAudioCodec::automatic, "mov"},
        {ExportFileFormat::automatic, ExportVideoCodec::JPEG, ExportAudioCodec::automatic, "mov"},
        {ExportFileFormat::automatic, ExportVideoCodec::ProRes422, ExportAudioCodec::AAC, "mov"},
        {ExportFileFormat::automatic, ExportVideoCodec::ProRes4444XQ, ExportAudioCodec::automatic, "mov"},
        {ExportFileFormat::MPEG4, ExportVideoCodec::ProRes4444, ExportAudioCodec::LPCM, "mp4"},
        {ExportFileFormat::QuickTime, ExportVideoCodec::H264, ExportAudioCodec::AAC, "mov"},
        {ExportFileFormat::HEIF, ExportVideoCodec::automatic, ExportAudioCodec::automatic, "heif"},
    };
    for (const Case& c : cases) {
        ExportSettingsAVFoundation settings = webAndDevicesSettings();
        settings.setFormat(c.format);
        settings.setVideoCodec(c.video);
        settings.setAudioCodec(c.audio);
        EXPECT_EQ(ExportSettings(settings).fileExtension(), QString::fromLatin1(c.extension))
            << rawValue(c.format) << " " << rawValue(c.video) << " " << rawValue(c.audio);
    }
    // For audio alone the file format decides by itself: the codec is AAC in each pass, yet wav
    // still gives wav.
    for (const auto& [format, extension] :
         {std::pair{ExportAudioFileFormat::m4a, "m4a"}, std::pair{ExportAudioFileFormat::wav, "wav"},
          std::pair{ExportAudioFileFormat::aiff, "aiff"}}) {
        const ExportSettingsAudioOnly audio(ExportSettingsType::audio, ExporterIdentifier::audioOnly, format,
                                            ExportAudioCodec::AAC, 44100, 128000, false,
                                            ExportDimensions::fullSize());
        EXPECT_EQ(ExportSettings(audio).fileExtension(), QString::fromLatin1(extension));
    }
}

TEST(ExportChoices, BitRateEstimateFollowsTheCurveScaledBySizeAndRate)
{
    // This is the rate at which the curve applies unscaled; 60 frames per second doubles the
    // estimate.
    const MediaTime fps30(100, 3000);
    struct Case {
        qint64 level;
        qint64 width;
        qint64 height;
        MediaTime frameDuration;
        float megabits;
    };
    // At 1920 x 1080 and 30 frames per second the curve is 6 + 0.24 per level up to 75, then 1.04
    // per level up to 50. Level 60 gives 6 + 14.4 = 20.4, and levels outside 0 to 100 are clamped.
    // Pixel count and frame rate scale this: 3840 x 2160 at 60 gives 24 x 4 x 2 = 192. The result
    // is at least 1: level 0 at 640 x 360 would be 6 / 9, or about 0.67.
    const Case cases[] = {
        {0, 1920, 1080, fps30, 6.0f},
        {25, 1920, 1080, fps30, 12.0f},
        {60, 1920, 1080, fps30, 20.4f},
        {75, 1920, 1080, fps30, 24.0f},
        {100, 1920, 1080, fps30, 50.0f},
        {120, 1920, 1080, fps30, 50.0f},
        {-5, 1920, 1080, fps30, 6.0f},
        {75, 1280, 720, fps30, 10.6667f},
        {75, 3840, 2160, MediaTime(100, 6000), 192.0f},
        {0, 640, 360, fps30, 1.0f},
        {75, 1920, 1080, MediaTime(1001, 60000), 47.952f},
        // Durations that give no usable rate give the minimum.
        {75, 1920, 1080, MediaTime(-100, 3000), 1.0f},
        {75, 1920, 1080, MediaTime(100, 0), 1.0f},
        {75, 1920, 1080, MediaTime(0, 3000), 1.0f},
        {75, 1920, 1080, MediaTime::positiveInfinity(), 1.0f},
        {75, std::numeric_limits<qint64>::max(), 2, fps30, 1.0f},
    };
    // The last case has a pixel count that does not fit in 64 bits, and it must give the minimum
    // and not a wrapped product. The tolerance covers expected values that are rounded, such as
    // 10.6667 for 24 x 4 / 9.
    for (const Case& c : cases)
        EXPECT_NEAR(estimatedMegabitsPerSecond(c.level, c.width, c.height, c.frameDuration), c.megabits,
                    0.001)
            << "level " << c.level << " at " << c.width << "x" << c.height << " and " << c.frameDuration.value
            << "/" << c.frameDuration.timescale;
}

TEST(ExportChoices, ShownRateIsTheTruncatedEstimateOrTheBitRateGiven)
{
    ExportSettingsAVFoundation settings = webAndDevicesSettings();
    settings.setVideoQualityLevel(60);
    // EXPECT_EQ compares floats exactly, so this pins the very float the calculation gives, one
    // step above 20.4f. Reordering the arithmetic can change it.
    EXPECT_EQ(settings.estimatedMegabitsPerSecond(1920, 1080, MediaTime(100, 3000)), 20.400002f);

    settings.setFrameRate(ExportFrameRate::fps60);
    EXPECT_NEAR(settings.estimatedMegabitsPerSecond(1920, 1080, MediaTime(100, 3000)), 40.8, 0.001)
        << "the frame rate chosen, not the source's";

    settings.setVideoQualityChoice(ExportVideoQualityChoice::bitRate);
    settings.setVideoBitsPerSecond(8'500'000);
    // With a bit rate chosen the level has no say: the stored 8,500,000 bits per second gives 8.5
    // each time.
    for (const qint64 level : {0, 60, 100}) {
        settings.setVideoQualityLevel(level);
        EXPECT_EQ(settings.estimatedMegabitsPerSecond(1920, 1080, MediaTime(100, 3000)), 8.5f);
    }
    settings.setVideoQualityChoice(ExportVideoQualityChoice::level);
    // The level choice also reports the stored rate. Level 100 from the loop above, at 640 x 360
    // and 60 frames per second, would be estimated at 50 / 9 x 2, about 11.1.
    EXPECT_EQ(settings.estimatedMegabitsPerSecond(640, 360, MediaTime(1, 0)), 8.5f);

    // A picture too large for whole bits per second saturates rather than overflowing.
    settings.setVideoQualityChoice(ExportVideoQualityChoice::automatic);
    // The frame rate must be automatic again, or fps60 from above would be used in place of the
    // tiny duration passed in.
    settings.setFrameRate(ExportFrameRate::automatic);
    const float huge = settings.estimatedMegabitsPerSecond(std::numeric_limits<qint32>::max(),
                                                           std::numeric_limits<qint32>::max(),
                                                           MediaTime(1, std::numeric_limits<qint32>::max()));
    // The unbounded estimate would be near 8e21 megabits. A 64-bit count of bits ends near 9.2e18,
    // which is 9.2e12 megabits and still above this limit, while a wrapped negative number would
    // fail.
    EXPECT_GT(huge, 1e12f);
}

TEST(ExportChoices, SizeMenuTagsGiveTheirExportSizes)
{
    // Tags up to 100 are percentages and larger ones name a size. 1440 and 720 are heights but
    // 3840 is a width, which is why 2160 is not a tag.
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(3840)),
              ExportDimensions::custom({3840, 2160}));
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(1440)),
              ExportDimensions::custom({2560, 1440}));
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(720)), ExportDimensions::custom({1280, 720}));
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(100)), ExportDimensions::fullSize());
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(80)), ExportDimensions::scale(0.8f));
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(66)), ExportDimensions::scale(0.6666f));
    // The scale is the four-digit 0.6666, not two thirds. Scales compare exactly, so a rounder or
    // more precise factor would be a different size.
    EXPECT_NE(exportSize(*fromRawValue<ExportDimensionsChoice>(66)), ExportDimensions::scale(0.6667f));
    EXPECT_NE(exportSize(*fromRawValue<ExportDimensionsChoice>(66)), ExportDimensions::scale(2.0f / 3.0f));
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(33)), ExportDimensions::scale(0.3333f));
    // 0 and -1 are known tags without a size of their own, so the lookup succeeds and exportSize
    // is empty. For an unknown tag the lookup itself is empty and must not be dereferenced.
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(0)), std::nullopt);
    EXPECT_EQ(exportSize(*fromRawValue<ExportDimensionsChoice>(-1)), std::nullopt);
    for (const qint64 tag : {1, 101, 2160, -2})
        EXPECT_EQ(fromRawValue<ExportDimensionsChoice>(tag), std::nullopt) << tag;
}

TEST(ExportSettings, KeepsItsKindAndOffersTheInterfacesOfThatKind)
{
    ExportSettings settings(webAndDevicesSettings());
    ASSERT_NE(settings.asVideoQualityBPS(), nullptr);
    // The as... calls give pointers into the record itself, so what is set through one interface
    // is read through another.
    settings.asVideoQualityBPS()->setVideoQualityLevel(40);
    settings.asAudioSettings()->setAudioCodec(ExportAudioCodec::AAC);
    settings.setDimensions(ExportDimensions::scale(0.5f));
    const ExportSettings copy = settings;
    // The change comes after the copy was made, so it would show up in the copy if the two shared
    // their data.
    settings.asAVFoundation()->setMultipass(true);
    ASSERT_NE(copy.asAVFoundation(), nullptr);
    EXPECT_EQ(copy.asAVFoundation()->videoQualityLevel(), 40);
    EXPECT_EQ(copy.asAVFoundation()->audioCodec(), ExportAudioCodec::AAC);
    EXPECT_EQ(copy.dimensions(), ExportDimensions::scale(0.5f));
    EXPECT_FALSE(copy.asAVFoundation()->multipass()) << "a copy is a copy";
    EXPECT_EQ(copy.asAudioOnly(), nullptr);

    ExportSettings audio(ExportSettingsAudioOnly(ExportSettingsType::audio, ExporterIdentifier::audioOnly,
                                                 ExportAudioFileFormat::wav, ExportAudioCodec::LPCM, 48000, 0,
                                                 true, ExportDimensions::fullSize()));
    // A record of another kind gives null, so callers must test the pointer before using it. Audio
    // settings are offered by both kinds.
    EXPECT_EQ(audio.asAVFoundation(), nullptr);
    EXPECT_EQ(audio.asVideoQualityBPS(), nullptr);
    ASSERT_NE(audio.asAudioSettings(), nullptr);
    audio.asAudioSettings()->setAudioSampleRateHz(44100);
    EXPECT_EQ(audio.asAudioOnly()->audioSampleRateHz(), 44100);
}

TEST(ExportSettings, RecordsAreEqualOnlyWhenEveryFieldIs)
{
    EXPECT_EQ(webAndDevicesSettings(), webAndDevicesSettings());
    // Applies one change to fresh settings. The parameter is a plain function pointer, so the
    // lambdas passed in cannot capture anything.
    const auto changed = [](void (*change)(ExportSettingsAVFoundation&)) {
        ExportSettingsAVFoundation settings = webAndDevicesSettings();
        change(settings);
        return settings;
    };
    EXPECT_NE(changed([](auto& s) { s.setAudioSeparateTracks(true); }), webAndDevicesSettings());
    // The rate counts in the comparison even while the quality choice is automatic.
    EXPECT_NE(changed([](auto& s) { s.setVideoBitsPerSecond(1); }), webAndDevicesSettings());
    // A scale of 1.0 and the full size are different values, though both leave the picture as
    // large as it was.
    EXPECT_NE(changed([](auto& s) { s.setDimensions(ExportDimensions::scale(1.0f)); }),
              webAndDevicesSettings());
    EXPECT_NE(ExportDimensions::scale(0.5f), ExportDimensions::custom({0, 0}));
    EXPECT_NE(ExportDimensions::custom({1280, 720}), ExportDimensions::custom({1280, 721}));
}

TEST(ExportChoices, AValueCastFromOutsideItsTableHasNoRawValueOfItsOwn)
{
    // Types with text raw values have no text to give for an unknown value, while those with
    // numbers give the number back. A caller cannot rely on rawValue to detect a bad cast.
    EXPECT_EQ(rawValue(static_cast<ExportStrategyIdentifier>(99)), QString());
    EXPECT_EQ(rawValue(static_cast<ExportVideoCodec>(99)), 99);
}
