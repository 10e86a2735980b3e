#pragma once

#include "platform/media/GstRef.h"
#include "platform/media/PreviewImagePool.h"

#include <QImage>
#include <QSize>
#include <gst/video/video.h>

namespace platform {

template <>
struct OwnedTraits<GstVideoConverter> {
    static void free(GstVideoConverter* converter) { gst_video_converter_free(converter); }
};

// Turns a camera's raw frame into an RGB32 image that fits a size, keeping the camera's aspect and never
// larger than its frames. A packed 4:2:2 frame shown at exactly half its size, the usual case of a 1080p
// camera in the session window, is averaged over 2x2 pixels and converted in one pass over the frame;
// any other frame goes through the media framework's converter at the smaller of the two sizes.
//
// Threads: not shared; one streaming thread converts at a time.
class PreviewFrameConverter final {
public:
    // A null image when the sample holds no raw video.
    QImage convert(GstSample* sample, const QSize& bounds);

    // The size a frame of this size and pixel aspect is shown at within bounds (empty: its own size).
    static QSize fittedSize(const QSize& frame, int pixelAspectNumerator, int pixelAspectDenominator,
                            const QSize& bounds);

private:
    QImage halvePackedFrame(const GstVideoFrame& frame);
    QImage convertWithFramework(const GstVideoFrame& frame, const QSize& size);

    GstVideoInfo m_converterInput{};
    // Empty until the first frame that needs the framework's converter.
    QSize m_converterSize;
    Owned<GstVideoConverter> m_converter;
    PreviewImagePool m_images;
};

} // namespace platform
