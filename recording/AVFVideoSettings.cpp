/*
 * Translates the typed optional settings into the nested dictionary that uses the platform's media
 * keys. outputSettings() fills the top level and calls the helpers here, which turn enumerators
 * into the platform's names and gather the encoder settings in a dictionary of their own. Nothing
 * is checked for consistency: a combination of settings is passed on as it was given.
 */
#include "recording/AVFVideoSettings.h"

#include "platform/media/MediaSettingsKeys.h"

namespace {

// The test is for presence, not for truth: an optional that holds false or 0 is still written. The
// value keeps its C++ type inside the QVariant, so a qint64 stays 64 bits wide and a float stays a
// float.
template <typename T>
void insertIfPresent(QVariantMap& dictionary, const QString& key, const std::optional<T>& value)
{
    if (value)
        dictionary.insert(key, QVariant::fromValue(*value));
}

QString scalingModeName(AVFVideoSettings::ScalingMode mode)
{
    using Mode = AVFVideoSettings::ScalingMode;
    // There is no default case, so that compilers which check switches over enums can point out an
    // enumerator without a name. The empty string after the switch is reached only by a value
    // outside the enumeration.
    switch (mode) {
    case Mode::fit:
        return platform::VideoScalingModeFit;
    case Mode::resize:
        return platform::VideoScalingModeResize;
    case Mode::resizeAspect:
        return platform::VideoScalingModeResizeAspect;
    case Mode::resizeAspectFill:
        return platform::VideoScalingModeResizeAspectFill;
    }
    return {};
}

// The parameter has no name because rec709 is the only choice, and it sets primaries, transfer
// function and matrix together. A second Color would have to be told apart here, or it would be
// written as BT.709.
QVariantMap colorProperties(AVFVideoSettings::Color)
{
    return {
        {platform::VideoColorPrimariesKey, platform::VideoColorPrimaries_ITU_R_709_2},
        {platform::VideoTransferFunctionKey, platform::VideoTransferFunction_ITU_R_709_2},
        {platform::VideoYCbCrMatrixKey, platform::VideoYCbCrMatrix_ITU_R_709_2},
    };
}

// Profile and level form one name, so each supported pair needs its own enumerator and its own
// case here.
QString profileLevelName(AVFVideoSettings::ProfileLevel level)
{
    using Level = AVFVideoSettings::ProfileLevel;
    switch (level) {
    case Level::H264Baseline30:
        return platform::VideoProfileLevelH264Baseline30;
    case Level::H264Baseline31:
        return platform::VideoProfileLevelH264Baseline31;
    case Level::H264Baseline41:
        return platform::VideoProfileLevelH264Baseline41;
    case Level::H264BaselineAutoLevel:
        return platform::VideoProfileLevelH264BaselineAutoLevel;
    case Level::H264Main30:
        return platform::VideoProfileLevelH264Main30;
    case Level::H264Main31:
        return platform::VideoProfileLevelH264Main31;
    case Level::H264Main32:
        return platform::VideoProfileLevelH264Main32;
    case Level::H264Main41:
        return platform::VideoProfileLevelH264Main41;
    case Level::H264MainAutoLevel:
        return platform::VideoProfileLevelH264MainAutoLevel;
    case Level::H264High40:
        return platform::VideoProfileLevelH264High40;
    case Level::H264High41:
        return platform::VideoProfileLevelH264High41;
    case Level::H264HighAutoLevel:
        return platform::VideoProfileLevelH264HighAutoLevel;
    }
    return {};
}

QString entropyModeName(AVFVideoSettings::H264EntropyMode mode)
{
    // A mode other than CAVLC comes out as CABAC, so a third enumerator would need a branch of its
    // own.
    return mode == AVFVideoSettings::H264EntropyMode::CAVLC ? platform::VideoH264EntropyModeCAVLC
                                                            : platform::VideoH264EntropyModeCABAC;
}

// Collects only the encoder's settings. With none of them present the result is empty, which
// outputSettings() relies on to leave the whole entry out.
QVariantMap compressionProperties(const AVFVideoSettings& video)
{
    QVariantMap compression;
    insertIfPresent(compression, platform::VideoAverageBitRateKey, video.averageBitRate);
    insertIfPresent(compression, platform::VideoQualityKey, video.quality);
    // Enum settings cannot go through insertIfPresent(): it would store the enumerator itself
    // instead of the platform's name for it.
    if (video.profileLevel)
        compression.insert(platform::VideoProfileLevelKey, profileLevelName(*video.profileLevel));
    insertIfPresent(compression, platform::VideoMaxKeyFrameIntervalKey, video.maxKeyFrameInterval);
    insertIfPresent(compression, platform::VideoMaxKeyFrameIntervalDurationKey,
                    video.maxKeyFrameIntervalDuration);
    if (video.h264EntropyMode)
        compression.insert(platform::VideoH264EntropyModeKey, entropyModeName(*video.h264EntropyMode));
    insertIfPresent(compression, platform::VideoAllowFrameReorderingKey, video.allowFrameReordering);
    insertIfPresent(compression, platform::VideoExpectedSourceFrameRateKey, video.expectedSourceFrameRate);
    insertIfPresent(compression, platform::VideoAverageNonDroppableFrameRateKey,
                    video.averageNonDroppableFrameRate);
    return compression;
}

} // namespace

// Public and static, so that a codec's name can be had without a settings object. A value outside
// the enumeration gives an empty string.
QString AVFVideoSettings::codecType(Codec codec)
{
    switch (codec) {
    case Codec::h264:
        return platform::VideoCodecTypeH264;
    case Codec::h265:
        return platform::VideoCodecTypeHEVC;
    case Codec::jpeg:
        return platform::VideoCodecTypeJPEG;
    case Codec::proRes4444:
        return platform::VideoCodecTypeProRes4444;
    case Codec::proRes422:
        return platform::VideoCodecTypeProRes422;
    case Codec::proRes4444XQ:
        return QStringLiteral("ap4x");
    case Codec::proRes422HQ:
        return QStringLiteral("apch");
    }
    return {};
}

QVariantMap AVFVideoSettings::outputSettings() const
{
    QVariantMap settings;
    if (codec)
        settings.insert(platform::VideoCodecKey, codecType(*codec));
    insertIfPresent(settings, platform::VideoWidthKey, videoWidth);
    insertIfPresent(settings, platform::VideoHeightKey, videoHeight);
    insertIfPresent(settings, platform::PixelFormatTypeKey, pixelFormatType);
    // Here false counts the same as absent. True is expressed by the key being there with an empty
    // dictionary, not by a boolean value.
    if (useIOSurface.value_or(false))
        settings.insert(platform::SurfacePropertiesKey, QVariantMap());
    if (scalingMode)
        settings.insert(platform::VideoScalingModeKey, scalingModeName(*scalingMode));
    if (color)
        settings.insert(platform::VideoColorPropertiesKey, colorProperties(*color));
    // With only videoWidth = 1920 and averageBitRate = 8000000 set, the result has two entries:
    // the width, and a compression dictionary that holds just the bit rate. Without the bit rate
    // the second entry is missing, not empty.
    const QVariantMap compression = compressionProperties(*this);
    if (!compression.isEmpty())
        settings.insert(platform::VideoCompressionPropertiesKey, compression);
    return settings;
}
