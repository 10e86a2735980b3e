#pragma once

#include "platform/core/Owned.h"
#include "platform/core/Ref.h"

#include <pulse/pulseaudio.h>

// How platform/audio holds libpulse's handles: contexts, streams and operations are counted, the threaded
// main loop is freed (which also stops its thread and frees the events still made on it).
namespace platform {

template <>
struct RefTraits<pa_context> {
    static void ref(pa_context* context) { pa_context_ref(context); }
    static void unref(pa_context* context) { pa_context_unref(context); }
};

template <>
struct RefTraits<pa_operation> {
    static void ref(pa_operation* operation) { pa_operation_ref(operation); }
    static void unref(pa_operation* operation) { pa_operation_unref(operation); }
};

template <>
struct RefTraits<pa_stream> {
    static void ref(pa_stream* stream) { pa_stream_ref(stream); }
    static void unref(pa_stream* stream) { pa_stream_unref(stream); }
};

template <>
struct OwnedTraits<pa_threaded_mainloop> {
    static void free(pa_threaded_mainloop* mainLoop) { pa_threaded_mainloop_free(mainLoop); }
};

} // namespace platform
