#include "platform/media/MediaFramework.h"

#include <gst/gst.h>

namespace platform {

void MediaFramework::initialize()
{
    // gst_init is idempotent and thread-safe.
    gst_init(nullptr, nullptr);
}

} // namespace platform
