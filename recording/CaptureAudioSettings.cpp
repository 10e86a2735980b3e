/*
 * Fixed encoder settings for two kinds of recording, built anew at each call, so a caller may
 * change its copy.
 */
#include "recording/CaptureAudioSettings.h"

#include "platform/media/MediaSettingsKeys.h"

QVariantMap standardAudioSettings()
{
    // The bit rate comes to 128 * 1024 = 131072, not 128000.
    return {
        {platform::FormatIDKey, platform::AudioFormatMPEG4AAC},
        {platform::SampleRateKey, 48000},
        {platform::NumberOfChannelsKey, 2},
        {platform::EncoderBitRateKey, 128 * 1024},
    };
}

QVariantMap proResAudioSettings()
{
    // Lossless audio has no bit rate.
    return {
        {platform::FormatIDKey, platform::AudioFormatLossless},
        {platform::SampleRateKey, 96000},
        {platform::NumberOfChannelsKey, 2},
    };
}
