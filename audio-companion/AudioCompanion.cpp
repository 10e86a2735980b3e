/*
 * Waits for another process to end and then puts back the output device recorded in a file. The
 * constructor opens the process, and run() waits for it before it calls restoreOutputDevice(). If
 * the process cannot be watched, run() gives 1 and leaves the output alone; trouble while
 * restoring is at most logged and still gives 0.
 */
#include "audio-companion/AudioCompanion.h"

#include "foundation/SystemAudioOutputDeviceFile.h"
#include "platform/audio/AudioHardware.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

// errno is read in the initializer right after the system call. That relies on m_processFD being
// declared before m_openError, as members are initialized in the order of their declaration.
AudioCompanion::AudioCompanion(pid_t application)
    : m_application(application)
    , m_processFD(int(::syscall(SYS_pidfd_open, application, 0)))
    , m_openError(m_processFD < 0 ? errno : 0)
{}

AudioCompanion::~AudioCompanion()
{
    if (m_processFD >= 0)
        ::close(m_processFD);
}

int AudioCompanion::run()
{
    if (m_processFD < 0 && m_openError != ESRCH) {
        qWarning("qmaudiobuddy: process %d cannot be watched: %s", int(m_application),
                 std::strerror(m_openError));
        return 1;
    }
    // A process that is already gone (ESRCH) has ended: there is nothing to wait for.
    if (m_processFD >= 0 && !waitForApplication())
        return 1;
    restoreOutputDevice();
    return 0;
}

bool AudioCompanion::waitForApplication() const
{
    // A pidfd becomes readable when its process ends; the timeout of -1 waits without limit.
    pollfd watched{m_processFD, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0) {
        // A signal that interrupts the wait is not an end of the process, so the loop polls again.
        if (errno != EINTR) {
            qWarning("qmaudiobuddy: waiting for process %d failed: %s", int(m_application),
                     std::strerror(errno));
            return false;
        }
    }
    return true;
}

void AudioCompanion::restoreOutputDevice()
{
    const platform::Result<SystemAudioOutputDeviceFile::Contents> recorded =
        SystemAudioOutputDeviceFile::read();
    if (!recorded)
        return; // system audio was never turned on
    platform::AudioHardware& hardware = platform::AudioHardware::shared();
    const platform::Result<platform::AudioDeviceID> current = hardware.defaultOutputDevice();
    if (!current) {
        qWarning("qmaudiobuddy: the default output cannot be read: %s",
                 qPrintable(current.error().localizedDescription()));
        return;
    }
    const platform::Result<QString> currentUID = hardware.deviceUID(*current);
    // With "loop" recorded as the new device and "speakers" as the old one, the output changes
    // only while "loop" is still the default.
    if (!currentUID || *currentUID != recorded->newDefaultOutputDeviceUID)
        return; // the application put it back, or the user chose another device since
    const platform::Result<platform::AudioDeviceID> old =
        hardware.deviceForUID(recorded->oldDefaultOutputDeviceUID);
    if (!old) {
        qWarning("qmaudiobuddy: the earlier output device %s is gone",
                 qPrintable(recorded->oldDefaultOutputDeviceUID));
        return;
    }
    if (const platform::Status status = hardware.setDefaultOutputDevice(*old); !status)
        qWarning("qmaudiobuddy: the output device was not put back: %s",
                 qPrintable(status.error().localizedDescription()));
}
