#pragma once

#include "platform/media/GstRef.h"

#include <QString>

namespace platform {

// A live source element that records one sound-server source through the process's one sound-server
// connection: an appsrc fed by a PulseRecordStream, in signed 16-bit samples at the source's own rate and
// channels, stamped on the host clock, in buffers of a few of the server's blocks (AudioChunkGatherer), so
// that the pipeline wakes less often than the server hands on sound. It opens the source when it goes to
// READY (a missing source fails that change, before anything streams), pushes only while PLAYING, and closes
// the source when it goes back to NULL. Its "device" property names the source.
//
// Threads: states change on any thread but the sound server's; samples are pushed from the sound
// server's thread, and a source that goes away posts an error message from there.
class SoundServerSource {
public:
    static ElementRef create(const QString& sourceName, const char* name = nullptr);
};

} // namespace platform
