#pragma once

#include <QVideoFrame>

namespace platform {

// Turns a 4:2:0 (planar or semi-planar) or planar 4:2:2 Y'CbCr frame in memory into an RGB one, with the
// frame's own matrix and range (the matrix of its height when it has none: BT.709 above 576 lines, BT.601
// below). Qt Multimedia 6.4 draws BT.709
// video with the two green coefficients of its matrix swapped, so that cyan shows azure and red shows
// orange; a frame that is already RGB is drawn as it is.
//
// Threads: any; the frames are shared, never changed.
class VideoFrameColorConverter {
public:
    // The frame in RGB, or the frame itself when it is RGB already, in a format this does not read (10-bit
    // and packed Y'CbCr, textures) or cannot be read.
    static QVideoFrame toRgb(const QVideoFrame& frame);
};

} // namespace platform
