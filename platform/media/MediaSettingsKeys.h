/*
 * Gives the writers and readers of output settings one shared spelling for each key and value.
 * Audio formats are numbers packed by fourCharCode() at compile time; everything else is a string,
 * so a codec type and an audio format cannot be compared with each other directly. The string
 * constants are inline, so every file that includes the header uses the same objects. Nothing here
 * checks a dictionary: which keys go together is up to the code that reads it.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// Keys and values of the output-settings dictionaries that a capture connection carries. Audio
// settings name a format id (a four-character code as an unsigned 32-bit number), a sample rate, a
// channel count and a bit rate; video settings name a codec type, dimensions, colour properties and
// a dictionary of compression properties.
namespace platform {

// Packs four characters into a number with the first in the highest byte: "lpcm" is 0x6C, 0x70,
// 0x63, 0x6D and gives 0x6C70636D. The array of 5 is four characters and the terminating zero, so
// a literal of another length does not compile. Going through quint8 keeps a character above 0x7F
// from being sign-extended over the other bytes.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// Audio
inline const QString FormatIDKey = QStringLiteral("FormatID");
inline const QString SampleRateKey = QStringLiteral("SampleRate");
inline const QString NumberOfChannelsKey = QStringLiteral("NumberOfChannels");
inline const QString EncoderBitRateKey = QStringLiteral("EncoderBitRate");

constexpr quint32 AudioFormatLinearPCM = fourCharCode("lpcm");
// The trailing space belongs to the code, which needs four characters; the value is 0x61616320.
constexpr quint32 AudioFormatMPEG4AAC = fourCharCode("aac ");
constexpr quint32 AudioFormatLossless = fourCharCode("alac");

// Video
inline const QString VideoCodecKey = QStringLiteral("VideoCodec");
inline const QString VideoWidthKey = QStringLiteral("VideoWidth");
inline const QString VideoHeightKey = QStringLiteral("VideoHeight");
inline const QString PixelFormatTypeKey = QStringLiteral("PixelFormatType");
inline const QString SurfacePropertiesKey = QStringLiteral("SurfaceProperties");
inline const QString VideoScalingModeKey = QStringLiteral("VideoScalingMode");
inline const QString VideoColorPropertiesKey = QStringLiteral("VideoColorProperties");
// The keys in the compression section below go inside the dictionary stored under this key, not
// next to it.
inline const QString VideoCompressionPropertiesKey = QStringLiteral("VideoCompressionProperties");

inline const QString VideoCodecTypeH264 = QStringLiteral("avc1");
inline const QString VideoCodecTypeHEVC = QStringLiteral("hvc1");
inline const QString VideoCodecTypeJPEG = QStringLiteral("jpeg");
// The last letter does not mean the same throughout: ap4h is plain 4444, while apch is the HQ form
// of 422.
inline const QString VideoCodecTypeProRes4444 = QStringLiteral("ap4h");
inline const QString VideoCodecTypeProRes422 = QStringLiteral("apcn");
inline const QString VideoCodecTypeProRes4444XQ = QStringLiteral("ap4x");
inline const QString VideoCodecTypeProRes422HQ = QStringLiteral("apch");

inline const QString VideoScalingModeFit = QStringLiteral("Fit");
inline const QString VideoScalingModeResize = QStringLiteral("Resize");
inline const QString VideoScalingModeResizeAspect = QStringLiteral("ResizeAspect");
inline const QString VideoScalingModeResizeAspectFill = QStringLiteral("ResizeAspectFill");

inline const QString VideoColorPrimariesKey = QStringLiteral("ColorPrimaries");
inline const QString VideoTransferFunctionKey = QStringLiteral("TransferFunction");
inline const QString VideoYCbCrMatrixKey = QStringLiteral("YCbCrMatrix");
// The three values share one text, so only the key they are stored under tells primaries, transfer
// function and matrix apart.
inline const QString VideoColorPrimaries_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");
inline const QString VideoTransferFunction_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");
inline const QString VideoYCbCrMatrix_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");

// Compression properties
inline const QString VideoAverageBitRateKey = QStringLiteral("AverageBitRate");
inline const QString VideoQualityKey = QStringLiteral("Quality");
inline const QString VideoProfileLevelKey = QStringLiteral("ProfileLevel");
inline const QString VideoMaxKeyFrameIntervalKey = QStringLiteral("MaxKeyFrameInterval");
inline const QString VideoMaxKeyFrameIntervalDurationKey = QStringLiteral("MaxKeyFrameIntervalDuration");
inline const QString VideoH264EntropyModeKey = QStringLiteral("H264EntropyMode");
inline const QString VideoAllowFrameReorderingKey = QStringLiteral("AllowFrameReordering");
inline const QString VideoExpectedSourceFrameRateKey = QStringLiteral("ExpectedSourceFrameRate");
inline const QString VideoAverageNonDroppableFrameRateKey = QStringLiteral("AverageNonDroppableFrameRate");

inline const QString VideoH264EntropyModeCAVLC = QStringLiteral("CAVLC");
// H.264's Baseline profile has no CABAC, so this value goes only with the Main and High profiles
// below.
inline const QString VideoH264EntropyModeCABAC = QStringLiteral("CABAC");

inline const QString VideoProfileLevelH264Baseline30 = QStringLiteral("H264_Baseline_3_0");
inline const QString VideoProfileLevelH264Baseline31 = QStringLiteral("H264_Baseline_3_1");
inline const QString VideoProfileLevelH264Baseline41 = QStringLiteral("H264_Baseline_4_1");
// The AutoLevel values fix the profile and leave the level open; the others name both, so 3_1
// stands for level 3.1.
inline const QString VideoProfileLevelH264BaselineAutoLevel = QStringLiteral("H264_Baseline_AutoLevel");
inline const QString VideoProfileLevelH264Main30 = QStringLiteral("H264_Main_3_0");
inline const QString VideoProfileLevelH264Main31 = QStringLiteral("H264_Main_3_1");
inline const QString VideoProfileLevelH264Main32 = QStringLiteral("H264_Main_3_2");
inline const QString VideoProfileLevelH264Main41 = QStringLiteral("H264_Main_4_1");
inline const QString VideoProfileLevelH264MainAutoLevel = QStringLiteral("H264_Main_AutoLevel");
inline const QString VideoProfileLevelH264High40 = QStringLiteral("H264_High_4_0");
inline const QString VideoProfileLevelH264High41 = QStringLiteral("H264_High_4_1");
inline const QString VideoProfileLevelH264HighAutoLevel = QStringLiteral("H264_High_AutoLevel");

} // namespace platform
