#pragma once

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/Result.h"
#include "platform/media/GstRef.h"
#include "platform/media/PlaybackDevicePin.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Plays input devices straight to one output device: a pipeline of its own with one branch per input,
// from the device's source (a sink's monitor when the id is an output device) to a playback stream on
// the output device. The playback streams are pinned to their device (PlaybackDevicePin): the sound
// server moves the streams of the old default output to the new one, and a switch to the loopback
// device would otherwise feed it its own sound. Buffers are kept short, since the user hears this while
// the sound is being recorded.
//
// Threads: main thread only; the start's completion runs there too. The pipeline's errors are logged
// from its streaming threads and handed to the main thread.
class AudioPlaythrough {
public:
    static inline const QString ErrorDomain = QuillmoteIdentifiers::BundleIdentifier;
    static constexpr qint64 ErrorCode = -1701;
    using StartCompletion = std::function<void(const std::optional<platform::Error>& error)>;

    // Checks every input and the output before anything is built; fails with the first error.
    static platform::Result<std::unique_ptr<AudioPlaythrough>> create(const QStringList& inputDeviceUIDs,
                                                                      const QString& outputDeviceUID);
    ~AudioPlaythrough();
    AudioPlaythrough(const AudioPlaythrough&) = delete;
    AudioPlaythrough& operator=(const AudioPlaythrough&) = delete;

    QString outputDeviceUID() const { return m_outputDeviceUID; }
    // Starts playing. The completion runs once, later, on the main thread: with nothing once the sound of
    // every input has reached its playback stream on the output device, or with the error that came
    // first (a device gone since the play-through was made, a source or playback stream the server
    // refuses), after which the play-through is stopped. The completion may destroy the play-through.
    // Errors after the start are logged.
    void startRunning(StartCompletion completion = {});
    void stopRunning();
    bool isRunning() const { return m_running; }

private:
    // What the streaming threads hand to the main thread reaches the play-through through this, and
    // nothing once the play-through is gone. The run counts the starts (written on the main thread, read
    // on the streaming threads), so that what an earlier run handed over is told apart.
    struct Watch {
        AudioPlaythrough* owner = nullptr; // main thread only
        std::atomic<quint64> run = 0;
    };
    enum class FailingEnd { Input, Output };

    explicit AudioPlaythrough(QString outputDeviceUID);
    platform::Status addBranch(const QString& sourceName);
    void watchFirstBuffers();
    void branchStarted(quint64 run);
    void pipelineFailed(quint64 run, FailingEnd end, const QString& detail);
    void finishStart(const std::optional<platform::Error>& error);

    static GstBusSyncReply busMessage(GstBus* bus, GstMessage* message, gpointer watch);

    const QString m_outputDeviceUID;
    const std::shared_ptr<Watch> m_watch;
    platform::ElementRef m_pipeline;
    QList<platform::ElementRef> m_sinks;
    platform::PlaybackDevicePin m_pin;
    StartCompletion m_startCompletion;
    int m_branchesStarting = 0;
    bool m_starting = false;
    bool m_running = false;
};
