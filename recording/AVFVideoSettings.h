/*
 * Holds a capture output's video choices as plain optional fields and hands them over as a
 * dictionary through outputSettings(). The object keeps no other state, so the fields can be set
 * in any order before that call.
 */
#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>
#include <optional>

// The video output settings of a capture connection: every setting is optional, and an absent one
// adds nothing to the dictionary.
struct AVFVideoSettings {
    enum class Codec { h264, h265, jpeg, proRes4444, proRes422, proRes4444XQ, proRes422HQ };
    enum class ScalingMode { fit, resize, resizeAspect, resizeAspectFill };
    enum class Color { rec709 };
    // A new enumerator also needs its case in the .cpp file's switch, or its name comes out empty.
    enum class ProfileLevel {
        H264Baseline30,
        H264Baseline31,
        H264Baseline41,
        H264BaselineAutoLevel,
        H264Main30,
        H264Main31,
        H264Main32,
        H264Main41,
        H264MainAutoLevel,
        H264High40,
        H264High41,
        H264HighAutoLevel,
    };
    enum class H264EntropyMode { CAVLC, CABAC };

    static QString codecType(Codec codec);

    std::optional<quint32> pixelFormatType;
    // False has the same effect as no value.
    std::optional<bool> useIOSurface;
    std::optional<Codec> codec;
    std::optional<qint64> videoWidth;
    std::optional<qint64> videoHeight;
    std::optional<ScalingMode> scalingMode;
    std::optional<Color> color;
    // From here down the fields go into the nested compression dictionary; those above go to the
    // top level.
    std::optional<qint64> averageBitRate;
    std::optional<float> quality;
    std::optional<ProfileLevel> profileLevel;
    std::optional<qint64> maxKeyFrameInterval;
    std::optional<float> maxKeyFrameIntervalDuration;
    std::optional<H264EntropyMode> h264EntropyMode;
    std::optional<bool> allowFrameReordering;
    std::optional<float> expectedSourceFrameRate;
    std::optional<float> averageNonDroppableFrameRate;

    QVariantMap outputSettings() const;
};
