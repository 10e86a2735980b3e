#pragma once

#include "platform/core/Error.h"
#include "platform/core/Timer.h"
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "recording/systemaudio/PlaythroughDeviceSelectionPanel.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AudioPlaythrough;
class SystemAudioDeviceChanger;

// While system audio is recorded: the loopback device is the default output, and what plays on it is
// played through to the device that was the default before (or one the user picks in the play-through
// device panel when that cannot be decided alone).
//
// Every write of the default output goes through DefaultOutputWriter under the generation the setup
// started in. Stopping begins a new generation and writes the user's device back, so the restore is the
// last write, a re-assert after system audio went off is dropped, and a switch still pending when the
// setup stops never lands (nor starts a play-through). A stopped setup is inert: its completion is never
// called, its panel is closed, and nothing it had under way shows anything later.
//
// Threads: main thread only. The changers run their polls on their own queues; every completion,
// including start()'s, runs on the main thread.
class SystemAudioRecordingSetup : public std::enable_shared_from_this<SystemAudioRecordingSetup> {
public:
    enum class Error {
        couldNotGetDeviceWithUID,
        recordingDeviceNotAvailable,
        couldNotGetOutputDevice,
        cancelled
    };
    enum class StopMode {
        Restore,    // the user's device is written back soon after, through a confirming changer
        RestoreNow, // written before stop() returns, for the application's last moments
    };
    using Completion = std::function<void(const std::optional<platform::Error>&)>;
    // Shows the panel and answers its response; tests replace it to answer without a modal loop.
    using PanelRunner = std::function<int(PlaythroughDeviceSelectionPanel&)>;

    static inline const QString ErrorDomain =
        QStringLiteral("Quillmote_Orvanta.SystemAudioRecordingSetup.Error");
    static inline const QString DeviceUIDKey = QStringLiteral("deviceUID");
    static platform::Error error(Error code, const QString& deviceUID = {});

    explicit SystemAudioRecordingSetup(const platform::Timer& timer = platform::Timer::main());
    ~SystemAudioRecordingSetup();
    SystemAudioRecordingSetup(const SystemAudioRecordingSetup&) = delete;
    SystemAudioRecordingSetup& operator=(const SystemAudioRecordingSetup&) = delete;

    // The completion gets nothing once the play-through runs, or the error that ended the setup.
    void start(Completion completion);
    // Used by SystemAudio::stopRecordingSystemAudio().
    void stop(StopMode mode);
    // Writes the user's device back at once when a switch was made, and nothing else (for an exit handler).
    void restoreUsersOutputDeviceNow();
    // Makes the loopback device the default output again (the recording engine calls this on every change
    // while system audio is on); dropped once the setup has ended.
    void reassertRecordingDevice();

    bool hasEnded() const { return m_ended; }
    AudioObjectID recordingDeviceID() const { return m_recordingDeviceID; }
    QString recordingDeviceUID() const { return m_recordingDeviceUID; }
    AudioObjectID usersSelectedSystemAudioOutputDeviceID() const
    {
        return m_usersSelectedSystemAudioOutputDeviceID;
    }
    QString usersSelectedSystemAudioOutputDeviceUID() const
    {
        return m_usersSelectedSystemAudioOutputDeviceUID;
    }
    AudioObjectID usersSelectedPlaythroughDeviceID() const { return m_usersSelectedPlaythroughDeviceID; }
    // Once it plays; none while it is starting.
    const AudioPlaythrough* playthrough() const { return m_playthroughPlays ? m_playthrough.get() : nullptr; }
    std::shared_ptr<SystemAudioDeviceChanger> changerToRecord() const { return m_changerToRecord; }
    PlaythroughDeviceSelectionPanel* panel() const { return m_panel; }

    void setPanelRunner(PanelRunner runner) { m_panelRunner = std::move(runner); }

    // The steps, in the order they can follow each other.
    void askForPlaythroughDevice();
    void recordingDeviceDidBecomeDefault(const std::optional<platform::Error>& error);
    void startPlaythrough();
    void fail(const platform::Error& error);

private:
    void prepareRecordingDevice() const;
    void switchToRecordingDevice();
    QString panelMessage(PlaythroughDeviceSelectionPanel& panel) const;
    void undo(StopMode mode);
    void writeUsersOutputDeviceNow() const;
    void finish(const std::optional<platform::Error>& error);

    const platform::Timer& m_timer;
    Completion m_startingCompletionHandler;
    AudioObjectID m_recordingDeviceID = 0;
    QString m_recordingDeviceUID;
    AudioObjectID m_usersSelectedSystemAudioOutputDeviceID = 0;
    QString m_usersSelectedSystemAudioOutputDeviceUID;
    AudioObjectID m_usersSelectedPlaythroughDeviceID = 0;
    std::shared_ptr<SystemAudioDeviceChanger> m_changerToRecord;
    std::shared_ptr<SystemAudioDeviceChanger> m_changerToRestore; // kept for the record; never set
    std::unique_ptr<AudioPlaythrough> m_playthrough;
    bool m_playthroughPlays = false;
    quint64 m_generation = 0;
    bool m_ended = false;
    QPointer<PlaythroughDeviceSelectionPanel> m_panel;
    PanelRunner m_panelRunner;
};
