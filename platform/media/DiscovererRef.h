#pragma once

#include "platform/media/GstRef.h"

#include <gst/pbutils/pbutils.h>

namespace platform {

// The discoverer's objects are plain GObjects (never floating).
template <>
struct RefTraits<GstDiscoverer> : GObjectRefTraits<GstDiscoverer> {};
template <>
struct RefTraits<GstDiscovererInfo> : GObjectRefTraits<GstDiscovererInfo> {};
template <>
struct RefTraits<GstDiscovererStreamInfo> : GObjectRefTraits<GstDiscovererStreamInfo> {};

} // namespace platform
