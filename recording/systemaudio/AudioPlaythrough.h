#pragma once

#include "platform/core/Result.h"
#include "platform/media/GstRef.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <memory>

// Plays input devices straight to one output device: a pipeline of its own with one branch per input,
// from the device's source (a sink's monitor when the id is an output device) to a playback stream on
// the output device. Both ends are pinned to their devices: the sound server moves the streams of the
// old default output to the new one, so whenever the default output changes the playback streams are
// put back on their device (otherwise a switch to the loopback device would feed it its own sound).
// Buffers are kept short, since the user hears this while the sound is being recorded.
//
// Threads: main thread only; the streams are put back there, on the audio hardware's signal. The
// pipeline's own errors are logged from its streaming threads.
class AudioPlaythrough {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.tobrenix.quillmote");
    static constexpr qint64 ErrorCode = -1701;

    // Checks every input and the output before anything is built; fails with the first error.
    static platform::Result<std::unique_ptr<AudioPlaythrough>> create(const QStringList& inputDeviceUIDs,
                                                                      const QString& outputDeviceUID);
    ~AudioPlaythrough();
    AudioPlaythrough(const AudioPlaythrough&) = delete;
    AudioPlaythrough& operator=(const AudioPlaythrough&) = delete;

    QString outputDeviceUID() const { return m_outputDeviceUID; }
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }

private:
    explicit AudioPlaythrough(QString outputDeviceUID);
    platform::Status addBranch(const QString& sourceName);
    void pinPlaybackStreams() const;

    const QString m_outputDeviceUID;
    platform::ElementRef m_pipeline;
    QList<platform::ElementRef> m_sinks;
    QMetaObject::Connection m_defaultOutputWatch;
    bool m_running = false;
};
