#pragma once

#include "platform/core/Result.h"

#include <QString>

// One recording through the recording engine as a user would make it: the session controller with a
// 1080p30 test camera, two microphones and system audio, on a private sound server of its own, with
// the preview shown on a canvas of the session window's size, started once the camera and the
// system-audio setup run and stopped after the given time. The movie is moved to moviePath. Variants
// leave out a part of the engine, or switch on the microphone monitoring that is off by default, to
// show what each costs. The CPU time the process had spent when the recording started (listing the
// devices, the preview and the sound server's first buffers) is written to setupCpuPath(moviePath), so
// that the recording itself can be weighed against a pipeline that records from its first second.
//
// Threads: main thread, which must have a QApplication.
class EngineRecording {
public:
    enum class Variant { user, noPreview, noPlaythrough, monitoring };
    static platform::Status run(const QString& moviePath, int seconds, Variant variant = Variant::user);
    // The names the command line uses; "user" for the full setup.
    static QString name(Variant variant);
    static Variant variantNamed(const QString& name);
    static QString setupCpuPath(const QString& moviePath);
};
