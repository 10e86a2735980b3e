/*
 * Compares the complete audio settings of the two output kinds; the bit rate key is present for
 * AAC and absent, not zero, for lossless.
 */
#include "platform/media/MediaSettingsKeys.h"
#include "recording/CaptureAudioSettings.h"

#include <gtest/gtest.h>

TEST(CaptureAudioSettings, StandardIsAacAt48kHzStereoAnd128KibitPerSecond)
{
    const QVariantMap expected{
        {platform::FormatIDKey, quint32(0x61616320)},
        {platform::SampleRateKey, 48000},
        {platform::NumberOfChannelsKey, 2},
        {platform::EncoderBitRateKey, 131072},
    };
    EXPECT_EQ(standardAudioSettings(), expected);
    // QVariant compares numbers across types, so the map comparison alone would accept a format id
    // stored as another integer type.
    EXPECT_EQ(standardAudioSettings().value(platform::FormatIDKey).metaType(),
              QMetaType::fromType<quint32>());
}

TEST(CaptureAudioSettings, ProResIsAppleLosslessAt96kHzStereoWithoutBitRate)
{
    const QVariantMap expected{
        {platform::FormatIDKey, quint32(0x616c6163)},
        {platform::SampleRateKey, 96000},
        {platform::NumberOfChannelsKey, 2},
    };
    EXPECT_EQ(proResAudioSettings(), expected);
}
