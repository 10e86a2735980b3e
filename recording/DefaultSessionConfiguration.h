#pragma once

#include "recording/SessionConfiguration.h"

#include <QString>
#include <optional>

// The built-in setup: standard output at automatic resolution, the given camera, system audio off at
// gain 1, and the given microphone at volume 1 (no microphone entry without one).
SessionConfiguration defaultSessionConfiguration(const std::optional<QString>& defaultCameraUID,
                                                 const std::optional<QString>& defaultMicrophoneUID);

// The built-in setup on the capture device registry's default camera and default audio input.
// Call on the main thread.
SessionConfiguration defaultSessionConfiguration();
