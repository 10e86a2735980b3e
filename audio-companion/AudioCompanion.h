#pragma once

#include <sys/types.h>

// Watches the application's process and, once it has ended, puts back the output device that was the
// default before system audio took over, if the loopback device is still the default. The process is
// watched through a pidfd taken at the start, so a later process with the same id is never mistaken
// for it.
//
// Threads: one; run() blocks until the application ends.
class AudioCompanion {
public:
    explicit AudioCompanion(pid_t application);
    ~AudioCompanion();
    AudioCompanion(const AudioCompanion&) = delete;
    AudioCompanion& operator=(const AudioCompanion&) = delete;

    // Waits for the application to end, restores the output when needed; the exit status.
    int run();

private:
    bool waitForApplication() const;
    static void restoreOutputDevice();

    const pid_t m_application;
    int m_processFD = -1; // owned: closed with the object
    int m_openError = 0;
};
