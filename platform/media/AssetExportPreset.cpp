/*
 * Looks presets up in a fixed table and works out the picture size and rate ceiling to encode
 * with. A caller finds a preset by name, asks it for the output size, then passes that size on for
 * the bit rate. The table never changes once built.
 */
#include "platform/media/AssetExportPreset.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Enough for constant quality on moving camera pictures; low enough to bound the file.
constexpr double MaximumBitsPerPixel = 0.4;
constexpr double DefaultFrameRate = 30;

// Built on the first call and never altered, so pointers into it stay valid while the program
// runs.
const QList<AssetExportPreset>& presets()
{
    using V = AssetExportPreset::VideoCodec;
    using A = AssetExportPreset::AudioCodec;
    static const QList<AssetExportPreset> table{
        {AssetExportPreset1280x720,
         QSize(1280, 720),
         V::H264,
         A::AAC,
         {FileTypeMPEG4, FileTypeQuickTimeMovie}},
        {AssetExportPreset1920x1080,
         QSize(1920, 1080),
         V::H264,
         A::AAC,
         {FileTypeMPEG4, FileTypeQuickTimeMovie}},
        {AssetExportPreset3840x2160,
         QSize(3840, 2160),
         V::H264,
         A::AAC,
         {FileTypeMPEG4, FileTypeQuickTimeMovie}},
        {AssetExportPresetProRes422LPCM, std::nullopt, V::ProRes422, A::LinearPCM, {FileTypeQuickTimeMovie}},
    };
    return table;
}

// Rounds to the nearest integer, then clears the lowest bit: 1012.5 becomes 1013, then 1012. The
// floor of 2 keeps a very thin picture from reaching 0.
int evenDown(double value)
{
    return std::max(2, int(std::lround(value)) & ~1);
}

} // namespace

const AssetExportPreset* AssetExportPreset::named(const QString& name)
{
    const auto& table = presets();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.name == name; });
    // The pointer leads into the shared table, so the caller must not delete it.
    return found == table.end() ? nullptr : &*found;
}

QStringList AssetExportPreset::allPresetNames()
{
    QStringList names;
    for (const auto& preset : presets())
        names.append(preset.name);
    return names;
}

QSize AssetExportPreset::outputSize(const QSize& source) const
{
    return fittingSize(source, maximumSize);
}

QSize AssetExportPreset::fittingSize(const QSize& source, const std::optional<QSize>& bounds)
{
    if (source.isEmpty())
        return {};
    double scale = 1;
    // The smaller ratio wins so that both sides fit: 4096x2160 within 1920x1080 scales by 0.46875
    // to 1920x1012. Bounds are not turned for portrait pictures: 1080x1920 becomes 608x1080.
    if (bounds && (source.width() > bounds->width() || source.height() > bounds->height()))
        scale =
            std::min(double(bounds->width()) / source.width(), double(bounds->height()) / source.height());
    return QSize(evenDown(source.width() * scale), evenDown(source.height() * scale));
}

int AssetExportPreset::maximumVideoBitrateKbps(const QSize& size, double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : DefaultFrameRate;
    // Multiplying as double keeps large sizes from overflowing int. 1920x1080 at 30 frames gives
    // 24883.
    return int(std::lround(double(size.width()) * size.height() * rate * MaximumBitsPerPixel / 1000));
}

} // namespace platform
