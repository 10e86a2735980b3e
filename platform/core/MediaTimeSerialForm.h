#pragma once

#include "platform/core/JsonDecoder.h"
#include "platform/core/MediaTime.h"
#include "platform/core/MediaTimeRange.h"
#include "platform/core/Result.h"

#include <nlohmann/json.hpp>

namespace platform {

// The serial forms of media times: a time is [value, timescale, flags, epoch] exactly as it holds them,
// a range is [start, duration]. Reading builds the value field by field and normalises nothing, so an
// invalid or infinite time reads back as it was written; it fails when an array is short, an element
// is no integer or a number does not fit its field. Elements after the last field are not read.
nlohmann::ordered_json mediaTimeJson(const MediaTime& time);
Result<MediaTime> decodeMediaTime(const JsonDecoder& decoder);

nlohmann::ordered_json mediaTimeRangeJson(const MediaTimeRange& range);
Result<MediaTimeRange> decodeMediaTimeRange(const JsonDecoder& decoder);

} // namespace platform
