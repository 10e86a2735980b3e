#pragma once

#include "foundation/Logger.h"

#include <optional>

// The stream the system-audio code logs its errors through; none unless someone sets it.
// Threads: set it on the main thread before any other thread logs through it.
extern std::optional<Logger::Stream> systemAudioLogStream;
