#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The names of the presets and file types an asset export session is made with.
inline const QString AssetExportPreset1280x720 = QStringLiteral("AssetExportPreset1280x720");
inline const QString AssetExportPreset1920x1080 = QStringLiteral("AssetExportPreset1920x1080");
inline const QString AssetExportPreset3840x2160 = QStringLiteral("AssetExportPreset3840x2160");
inline const QString AssetExportPresetProRes422LPCM = QStringLiteral("AssetExportPresetProRes422LPCM");

inline const QString FileTypeMPEG4 = QStringLiteral("public.mpeg-4");
inline const QString FileTypeQuickTimeMovie = QStringLiteral("public.quicktime-movie");

// What a named preset makes of a movie. The standard presets fit the picture within their size, keeping
// its aspect ratio and never enlarging it, as H.264 with AAC; the ProRes preset keeps the source size,
// as ProRes 422 with linear PCM. Every audio track stays a track of its own.
struct AssetExportPreset {
    enum class VideoCodec { H264, ProRes422 };
    enum class AudioCodec { AAC, LinearPCM };

    QString name;
    std::optional<QSize> maximumSize; // none: the source's size
    VideoCodec videoCodec = VideoCodec::H264;
    AudioCodec audioCodec = AudioCodec::AAC;
    QStringList fileTypes;

    // Null for a name that is no preset.
    static const AssetExportPreset* named(const QString& name);
    static QStringList allPresetNames();

    // The picture size this preset writes for a source shown at that size.
    QSize outputSize(const QSize& source) const;
    // The source scaled to fit within bounds, aspect kept, never enlarged; both sides even (4:2:0 and
    // 4:2:2 pictures need them) and at least 2.
    static QSize fittingSize(const QSize& source, const std::optional<QSize>& bounds);
    // The H.264 rate ceiling that constant quality may use at that size and frame rate.
    static int maximumVideoBitrateKbps(const QSize& size, double frameRate);

    static constexpr int H264Quality = 21; // constant rate factor
    static constexpr int AacBitrate = 128000;
};

} // namespace platform
