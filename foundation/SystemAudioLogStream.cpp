/*
 * Defines the one shared stream object, which starts out empty.
 */
#include "foundation/SystemAudioLogStream.h"

std::optional<Logger::Stream> systemAudioLogStream;
