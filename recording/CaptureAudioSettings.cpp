#include "recording/CaptureAudioSettings.h"

#include "platform/media/OutputSettingsKeys.h"

QVariantMap standardAudioSettings()
{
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
        {platform::FormatIDKey, platform::AudioFormatAppleLossless},
        {platform::SampleRateKey, 96000},
        {platform::NumberOfChannelsKey, 2},
    };
}
