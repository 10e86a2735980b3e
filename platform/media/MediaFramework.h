#pragma once

namespace platform {

// The process's GStreamer: initialised once, on first use, from any thread.
class MediaFramework {
public:
    static void initialize();
};

} // namespace platform
