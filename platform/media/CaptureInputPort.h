#pragma once

#include "platform/media/CaptureDevice.h"

namespace platform {

class CaptureDeviceInput;

// One stream of an input (a camera's video, a microphone's audio); connections run from ports.
// Immutable; any thread.
class CaptureInputPort {
public:
    CaptureInputPort(const CaptureDeviceInput* input, MediaType mediaType)
        : m_input(input)
        , m_mediaType(mediaType)
    {}

    const CaptureDeviceInput* input() const { return m_input; }
    MediaType mediaType() const { return m_mediaType; }

private:
    const CaptureDeviceInput* m_input;
    MediaType m_mediaType;
};

} // namespace platform
