#pragma once

#include "platform/media/UrlAsset.h"

#include <QString>
#include <optional>

namespace platform {

// What a QuickTime or MPEG-4 movie's index says of its tracks and duration, read by the demuxer alone:
// a few milliseconds, where decoding the first samples of every track takes a fraction of a second.
//
// Threads: any thread; read() blocks while the index is read.
class MovieIndex {
public:
    // Nothing when the file is no such movie or its index cannot be read; the caller then reads the
    // file the slow way, which also names what is wrong.
    static std::optional<UrlAsset::Contents> read(const QString& path);
};

} // namespace platform
