#pragma once

#include <QImage>
#include <gst/video/video.h>

namespace platform {

// Shows a packed 4:2:2 frame (YUY2, UYVY, YVYU) at half its size as RGB32 in one pass over it: each 2x2
// block of pixels becomes one, its lumas and chromas averaged and converted with the frame's matrix and
// range in 6-bit fixed point, within two levels of 255. Every way of doing it gives the same pixels.
//
// Threads: any; it holds no state.
class PackedFrameHalver final {
public:
    enum class Instructions { portable, avx2 };

    // Whether frames of this kind can be halved here: packed 4:2:2 of even size with a known matrix.
    static bool canHalve(const GstVideoInfo& info);
    static bool supports(Instructions instructions);

    // image: RGB32 of half the frame's size. The first uses the best this processor supports.
    static void halve(const GstVideoFrame& frame, QImage& image);
    static void halve(const GstVideoFrame& frame, QImage& image, Instructions instructions);
};

} // namespace platform
