#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/core/Error.h"
#include "platform/core/Timer.h"
#include "recording/systemaudio/AudioHardwareAccess.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// Makes a device the system's default output and waits until the hardware reports it: the write goes
// through DefaultOutputWriter under the generation given, then the default is read once a second, up to
// timeout × 10 times. The polls are scheduled on a Timer and run on the changer's own serial queue;
// nothing sleeps. The running work keeps the changer alive until it completes.
//
// Threads: create, cancel and read didChange() from any thread. whenDone runs once, on the main thread,
// with nothing on success, the writer's error, timeout() or cancelled(). A write dropped because its
// generation ended completes as cancelled.
class SystemAudioDeviceChanger : public std::enable_shared_from_this<SystemAudioDeviceChanger> {
public:
    using Completion = std::function<void(const std::optional<platform::Error>&)>;
    enum class Error { timeout, cancelled };

    static inline const QString ErrorDomain =
        QStringLiteral("Quillmote_Orvanta.SystemAudioDeviceChanger.Error");
    static platform::Error error(Error code);

    static std::shared_ptr<SystemAudioDeviceChanger>
    start(AudioObjectID audioDeviceID, int timeout, quint64 generation, Completion whenDone,
          const platform::Timer& timer = platform::Timer::main());
    SystemAudioDeviceChanger(const SystemAudioDeviceChanger&) = delete;
    SystemAudioDeviceChanger& operator=(const SystemAudioDeviceChanger&) = delete;

    AudioObjectID audioDeviceID() const { return m_audioDeviceID; }
    void cancel();
    bool didChange() const;

private:
    SystemAudioDeviceChanger(AudioObjectID audioDeviceID, int timeout, Completion whenDone,
                             const platform::Timer& timer);
    void begin(quint64 generation);
    void scheduleNextPoll();
    void poll();                                                // on m_queue
    void complete(const std::optional<platform::Error>& error); // on m_queue

    const AudioObjectID m_audioDeviceID;
    const int m_pollLimit;
    Completion m_whenDone;
    const platform::Timer& m_timer;
    platform::DispatchQueue m_queue{QStringLiteral("SystemAudioDeviceChanger")};
    // Touched only on m_queue.
    bool m_cancelled = false;
    bool m_didChange = false;
    bool m_completed = false;
    int m_polls = 0;
};
