#pragma once

#include <gst/gst.h>
#include <memory>

namespace platform {

// Releases one GStreamer reference, whatever kind of reference the pointer holds.
struct GstDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
    void operator()(GstMessage* message) const { gst_message_unref(message); }
    template <typename T>
    void operator()(T* object) const
    {
        gst_object_unref(object);
    }
};

// An owned GStreamer reference (an object, caps, a structure or a message).
template <typename T>
using GstPtr = std::unique_ptr<T, GstDeleter>;

} // namespace platform
