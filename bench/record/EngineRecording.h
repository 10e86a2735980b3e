#pragma once

#include "platform/core/Result.h"

#include <QString>

// One recording through the recording engine as a user would make it: the session controller with a
// 1080p30 test camera, two microphones and system audio, on a private sound server of its own, started
// once the camera and the system-audio setup run and stopped after the given time. The movie is moved
// to moviePath.
//
// Threads: main thread, which must have a QApplication.
class EngineRecording {
public:
    static platform::Status run(const QString& moviePath, int seconds);
};
