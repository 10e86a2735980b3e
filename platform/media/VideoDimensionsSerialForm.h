#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"
#include "platform/media/CaptureDeviceFormat.h"

#include <nlohmann/json.hpp>

namespace platform {

// Video dimensions as [width, height]. Reading fails for a short array, an element that is no integer
// or one beyond 32 bits; elements after the height are not read.
nlohmann::ordered_json videoDimensionsJson(const VideoDimensions& dimensions);
Result<VideoDimensions> decodeVideoDimensions(const JsonDecoder& decoder);

} // namespace platform
