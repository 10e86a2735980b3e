/*
 * Defines string keys and the values that go with some of them, so that the code filling a
 * settings dictionary and the code reading it agree on the exact text. The text often differs from
 * the constant's name, so both sides must use the constants. Audio formats are integers while
 * video codecs are strings, so a reader has to unpack the two differently. The variables are
 * inline, which gives the whole program one object per constant however many sources include the
 * header.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// The keys and values of the output settings dictionaries that a movie-file output connection takes:
// how one audio or video stream is encoded into the movie.
namespace platform {

// Audio settings.
inline const QString FormatIDKey = QStringLiteral("AVFormatIDKey"); // quint32 format code
inline const QString SampleRateKey = QStringLiteral("AVSampleRateKey");
inline const QString NumberOfChannelsKey = QStringLiteral("AVNumberOfChannelsKey");
inline const QString EncoderBitRateKey = QStringLiteral("AVEncoderBitRateKey"); // bits per second

// Audio format codes: four characters, big-endian.
inline constexpr quint32 AudioFormatMPEG4AAC = 0x61616320;      // "aac "
// The first character sits in the highest byte: 'a' 0x61, 'l' 0x6c, 'a' 0x61, 'c' 0x63. Codes
// shorter than four characters are padded with a space, 0x20, as AAC's is.
inline constexpr quint32 AudioFormatAppleLossless = 0x616c6163; // "alac"

// Video settings.
inline const QString VideoCodecKey = QStringLiteral("AVVideoCodecKey");
inline const QString VideoWidthKey = QStringLiteral("AVVideoWidthKey");
inline const QString VideoHeightKey = QStringLiteral("AVVideoHeightKey");
// This text and the next carry no AV prefix, unlike the other keys of this group.
inline const QString PixelBufferPixelFormatTypeKey = QStringLiteral("PixelFormatType");
inline const QString PixelBufferIOSurfacePropertiesKey = QStringLiteral("IOSurfaceProperties");
inline const QString VideoScalingModeKey = QStringLiteral("AVVideoScalingModeKey");
inline const QString VideoColorPropertiesKey = QStringLiteral("AVVideoColorPropertiesKey");
inline const QString VideoCompressionPropertiesKey = QStringLiteral("AVVideoCompressionPropertiesKey");

// Video codec types: four-character codes.
inline const QString VideoCodecTypeH264 = QStringLiteral("avc1");
// In an hvc1 track the parameter sets stand in the sample description, not among the samples, so a
// writer must have them for the track's header.
inline const QString VideoCodecTypeHEVC = QStringLiteral("hvc1");
inline const QString VideoCodecTypeJPEG = QStringLiteral("jpeg");
inline const QString VideoCodecTypeAppleProRes4444 = QStringLiteral("ap4h");
inline const QString VideoCodecTypeAppleProRes422 = QStringLiteral("apcn");

inline const QString VideoScalingModeFit = QStringLiteral("AVVideoScalingModeFit");
inline const QString VideoScalingModeResize = QStringLiteral("AVVideoScalingModeResize");
inline const QString VideoScalingModeResizeAspect = QStringLiteral("AVVideoScalingModeResizeAspect");
// Keeps the proportions and crops what overflows, where ResizeAspect leaves bars: 1920x1080 into
// 640x640 scales to about 1138x640 here, but to 640x360 there.
inline const QString VideoScalingModeResizeAspectFill = QStringLiteral("AVVideoScalingModeResizeAspectFill");

// Color properties.
inline const QString VideoColorPrimariesKey = QStringLiteral("AVVideoColorPrimariesKey");
inline const QString VideoTransferFunctionKey = QStringLiteral("AVVideoTransferFunctionKey");
inline const QString VideoYCbCrMatrixKey = QStringLiteral("AVVideoYCbCrMatrixKey");
// The three 709 values share one text, so a value alone does not tell primaries, transfer function
// and matrix apart; the key it is stored under does.
inline const QString VideoColorPrimaries_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");
inline const QString VideoTransferFunction_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");
inline const QString VideoYCbCrMatrix_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");

// Compression properties.
inline const QString VideoAverageBitRateKey = QStringLiteral("AverageBitRate");
inline const QString VideoQualityKey = QStringLiteral("Quality");
inline const QString VideoProfileLevelKey = QStringLiteral("ProfileLevel");
inline const QString VideoMaxKeyFrameIntervalKey = QStringLiteral("MaxKeyFrameInterval");
// Counts seconds where the key above counts frames: at 30 frames per second, 2 here spaces key
// frames like 60 there.
inline const QString VideoMaxKeyFrameIntervalDurationKey = QStringLiteral("MaxKeyFrameIntervalDuration");
inline const QString VideoH264EntropyModeKey = QStringLiteral("H264EntropyMode");
// Reordering is what B-frames need; H.264's Baseline profile has none.
inline const QString VideoAllowFrameReorderingKey = QStringLiteral("AllowFrameReordering");
// The text leaves out the "Source" of the constant's name.
inline const QString VideoExpectedSourceFrameRateKey = QStringLiteral("ExpectedFrameRate");
inline const QString VideoAverageNonDroppableFrameRateKey = QStringLiteral("AverageNonDroppableFrameRate");

inline const QString VideoProfileLevelH264Baseline30 = QStringLiteral("H264_Baseline_3_0");
inline const QString VideoProfileLevelH264Baseline31 = QStringLiteral("H264_Baseline_3_1");
inline const QString VideoProfileLevelH264Baseline41 = QStringLiteral("H264_Baseline_4_1");
// The AutoLevel values fix the profile but no level, where the others name both, such as 3_0 for
// level 3.0.
inline const QString VideoProfileLevelH264BaselineAutoLevel = QStringLiteral("H264_Baseline_AutoLevel");
inline const QString VideoProfileLevelH264Main30 = QStringLiteral("H264_Main_3_0");
inline const QString VideoProfileLevelH264Main31 = QStringLiteral("H264_Main_3_1");
inline const QString VideoProfileLevelH264Main32 = QStringLiteral("H264_Main_3_2");
inline const QString VideoProfileLevelH264Main41 = QStringLiteral("H264_Main_4_1");
inline const QString VideoProfileLevelH264MainAutoLevel = QStringLiteral("H264_Main_AutoLevel");
inline const QString VideoProfileLevelH264High40 = QStringLiteral("H264_High_4_0");
inline const QString VideoProfileLevelH264High41 = QStringLiteral("H264_High_4_1");
inline const QString VideoProfileLevelH264HighAutoLevel = QStringLiteral("H264_High_AutoLevel");

inline const QString VideoH264EntropyModeCAVLC = QStringLiteral("CAVLC");
// H.264 allows CABAC from the Main profile up; Baseline streams must use CAVLC.
inline const QString VideoH264EntropyModeCABAC = QStringLiteral("CABAC");

} // namespace platform
