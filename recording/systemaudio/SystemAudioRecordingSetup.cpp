/*
 * Moves the system's output to the loopback device and plays what arrives there through to a
 * device the user can hear. start() notes the present output, asks for a play-through device where
 * needed and switches the default; the play-through starts once the switch is confirmed. The
 * asynchronous steps check m_ended before going on, and failing and stopping both clean up through
 * undo(). m_changerToRecord stays set after a successful switch, because undo() takes it as the
 * sign that there is an output to put back.
 */
#include "recording/systemaudio/SystemAudioRecordingSetup.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "foundation/SystemAudioOutputDeviceFile.h"
#include "platform/core/DispatchQueue.h"
#include "recording/systemaudio/AudioPlaythrough.h"
#include "recording/systemaudio/DefaultOutputWriter.h"
#include "recording/systemaudio/PlaythroughDeviceSelectionPanel.h"
#include "recording/systemaudio/RoutingApplicationDetector.h"
#include "recording/systemaudio/SystemAudio.h"
#include "recording/systemaudio/SystemAudioDeviceChanger.h"
#include "recording/systemaudio/SystemAudioLogging.h"

namespace {

// The device changer turns this 3 into at most 30 polls, one second apart, so a switch can take
// about half a minute to time out.
constexpr int SwitchTimeout = 3;
const QString RoutingApplicationIdentifier = QStringLiteral("com.cycling74.Soundflowerbed");

// A setting that fails is only logged; the setup goes on without it.
void logStatus(OSStatus status, const char* what)
{
    if (status != AudioHardwareNoError)
        qCInfo(lcSystemAudio, "Preparing the loopback device: %s gave %d", what, int(status));
}

int runPanelModally(PlaythroughDeviceSelectionPanel& panel)
{
    // Everything that brings the panel to the front comes before runModal(), which returns only
    // when the panel has closed.
    panel.adjustSize();
    panel.show();
    panel.raise();
    panel.activateWindow();
    return panel.runModal();
}

} // namespace

// The uid is put in for couldNotGetDeviceWithUID alone; with other codes the argument is ignored.
platform::Error SystemAudioRecordingSetup::error(Error code, const QString& deviceUID)
{
    QVariantMap userInfo;
    if (code == Error::couldNotGetDeviceWithUID)
        userInfo.insert(DeviceUIDKey, deviceUID);
    return platform::Error(ErrorDomain, qint64(code), userInfo);
}

SystemAudioRecordingSetup::SystemAudioRecordingSetup(const platform::Timer& timer)
    : m_timer(timer)
    , m_panelRunner(&runPanelModally)
{}

SystemAudioRecordingSetup::~SystemAudioRecordingSetup()
{
    // The panel is created without a parent, so no other widget would delete it.
    delete m_panel;
}

void SystemAudioRecordingSetup::start(Completion completion)
{
    // Stored before the checks, because each of them can fail and report through it. The
    // completion can therefore run before start() returns.
    m_startingCompletionHandler = std::move(completion);
    // A restore of an earlier setup may still be queued; the current default is read after it.
    DefaultOutputWriter::shared().waitForPendingWrites();
    // The setup's switches are written under this number, so those still queued are dropped once
    // undo() begins a new generation.
    m_generation = DefaultOutputWriter::shared().currentGeneration();

    m_recordingDeviceID = audioDeviceForUID(QuillmoteIdentifiers::LoopbackDeviceUID);
    // The uid is read back from the device because the play-through and the output device file
    // need it later; a device that cannot give one is treated as absent.
    const std::optional<QString> recordingUID = audioDeviceUID(m_recordingDeviceID);
    if (m_recordingDeviceID == 0 || !recordingUID) {
        fail(error(Error::recordingDeviceNotAvailable));
        return;
    }
    m_recordingDeviceUID = *recordingUID;
    prepareRecordingDevice();

    const AudioObjectID output = getSystemAudioDeviceProperty(AudioHardwarePropertyDefaultOutputDevice);
    const std::optional<QString> outputUID = audioDeviceUID(output);
    if (output == 0 || !outputUID) {
        fail(error(Error::couldNotGetOutputDevice));
        return;
    }
    // The two ids start out equal but have different uses: the first is what undo() restores, the
    // second is where the sound is played and can be replaced by the panel's answer.
    m_usersSelectedSystemAudioOutputDeviceID = output;
    m_usersSelectedSystemAudioOutputDeviceUID = *outputUID;
    m_usersSelectedPlaythroughDeviceID = output;

    const bool routingApplicationRuns =
        RoutingApplicationDetector::runningApplications().contains(RoutingApplicationIdentifier);
    // The user is asked in two cases: the routing application runs, or the output already is the
    // loopback device, where playing through to the same device would feed the sound back into the
    // recording.
    if (!routingApplicationRuns && output != m_recordingDeviceID) {
        switchToRecordingDevice();
        return;
    }
    const std::weak_ptr<SystemAudioRecordingSetup> weakSelf = weak_from_this();
    // Queued so that start() returns before the panel blocks in its modal loop. The weak pointer
    // lets a setup released in the meantime go without a panel, and the locked one keeps it alive
    // while the panel is up.
    platform::DispatchQueue::main().async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->askForPlaythroughDevice();
    });
}

// Unmutes the loopback device and sets it to full volume for input and output alike, so that a
// level left over from earlier does not silence or weaken the recording.
void SystemAudioRecordingSetup::prepareRecordingDevice() const
{
    for (const bool input : {true, false})
        logStatus(setAudioDeviceMute(m_recordingDeviceID, 0, input), "unmute");
    for (const bool input : {true, false})
        logStatus(setAudioDeviceMasterVolume(m_recordingDeviceID, input, 1.0f), "master volume");
    for (const bool input : {true, false})
        logStatus(setAudioDeviceStereoVolume(m_recordingDeviceID, input, 1.0f), "stereo volume");
}

void SystemAudioRecordingSetup::switchToRecordingDevice()
{
    if (m_changerToRecord)
        m_changerToRecord->cancel();
    const std::weak_ptr<SystemAudioRecordingSetup> weakSelf = weak_from_this();
    // The completion has to know its own changer, which does not exist until start() returns. It
    // captures this holder, which is filled in afterwards; the completion comes through the main
    // queue, so it cannot overtake that when this runs on the main thread. The holder is weak so
    // that the changer is not kept alive by its own callback.
    auto changer = std::make_shared<std::weak_ptr<SystemAudioDeviceChanger>>();
    m_changerToRecord = SystemAudioDeviceChanger::start(
        m_recordingDeviceID, SwitchTimeout, m_generation,
        [weakSelf, changer](const std::optional<platform::Error>& result) {
            const auto self = weakSelf.lock();
            // Only the setup's current changer speaks for it: one it replaced or a setup that ended is
            // not listened to.
            if (!self || self->m_ended || self->m_changerToRecord != changer->lock())
                return;
            self->recordingDeviceDidBecomeDefault(result);
        },
        m_timer);
    *changer = m_changerToRecord;
}

void SystemAudioRecordingSetup::reassertRecordingDevice()
{
    if (m_ended || m_recordingDeviceID == 0)
        return;
    // The pointer is not kept, since the changer stays alive by itself. Using m_generation
    // matters: once a restore has begun a new generation, this write is dropped and cannot take
    // the default back from the user's device.
    SystemAudioDeviceChanger::start(
        m_recordingDeviceID, SwitchTimeout, m_generation,
        [](const std::optional<platform::Error>& result) {
            // A re-assert dropped because system audio went off is what should happen; anything else is not.
            if (result &&
                *result != SystemAudioDeviceChanger::error(SystemAudioDeviceChanger::Error::cancelled))
                qCWarning(lcSystemAudio, "The loopback device could not be made the default again: %s",
                          qPrintable(result->localizedDescription()));
        },
        m_timer);
}

void SystemAudioRecordingSetup::askForPlaythroughDevice()
{
    if (m_ended)
        return;
    // Held in a member so that stop(), called from within the modal loop, can reach the panel and
    // reject it.
    m_panel = new PlaythroughDeviceSelectionPanel;
    PlaythroughDeviceSelectionPanel& panel = *m_panel;
    panel.setMessage(panelMessage(panel));
    const int response = m_panelRunner(panel);
    // The setup may have been stopped while the panel was up; its answer then counts for nothing.
    const QString selectedUID = m_panel ? m_panel->selectedDeviceUID() : QString();
    delete m_panel;
    if (m_ended)
        return;
    if (response != PlaythroughDeviceSelectionPanel::OKResponse) {
        fail(error(Error::cancelled));
        return;
    }
    // Looked up after the panel has closed, so a device unplugged while it was open gives 0, and
    // the failure names its uid.
    const AudioObjectID selected = audioDeviceForUID(selectedUID);
    if (selected == 0) {
        fail(error(Error::couldNotGetDeviceWithUID, selectedUID));
        return;
    }
    // Only the play-through target changes here; the device to restore remains the one that
    // start() found.
    m_usersSelectedPlaythroughDeviceID = selected;
    switchToRecordingDevice();
}

// Besides making the text, this preselects a row. When the output is the loopback device, that is
// the first output device with "Built-in" in its name, in any case; otherwise it is the current
// play-through device.
QString SystemAudioRecordingSetup::panelMessage(PlaythroughDeviceSelectionPanel& panel) const
{
    if (m_usersSelectedPlaythroughDeviceID == m_recordingDeviceID) {
        panel.selectDevice(QString());
        for (const AudioObjectID device : systemAudioOutputDeviceIDs()) {
            if (audioDeviceName(device).contains(QStringLiteral("Built-in"), Qt::CaseInsensitive)) {
                panel.selectDevice(audioDeviceUID(device).value_or(QString()));
                break;
            }
        }
        return QStringLiteral(
                   "Your currently selected system audio device output is set to %1. To be able to hear "
                   "the system audio during the recording and avoid a feedback loop, you must select a "
                   "different device.")
            .arg(audioDeviceName(m_recordingDeviceID));
    }
    panel.selectDevice(audioDeviceUID(m_usersSelectedPlaythroughDeviceID).value_or(QString()));
    return QStringLiteral(
               "Soundflowerbed is running and may be directing audio from \"Soundflower (2ch)\" to "
               "\"%1\". If so, either turn off Soundflowerbed, select a different device for "
               "play-through below, or turn it off.")
        .arg(audioDeviceName(m_usersSelectedPlaythroughDeviceID));
}

void SystemAudioRecordingSetup::recordingDeviceDidBecomeDefault(const std::optional<platform::Error>& result)
{
    if (m_ended)
        return;
    if (result) {
        fail(*result);
        return;
    }
    // The pair is written only after the switch is confirmed. A failed write is logged and does
    // not stop the setup.
    if (const platform::Status written = SystemAudioOutputDeviceFile::write(
            {m_usersSelectedSystemAudioOutputDeviceUID, m_recordingDeviceUID});
        !written)
        qCWarning(lcSystemAudio, "The output devices were not recorded: %s",
                  qPrintable(written.error().localizedDescription()));
    startPlaythrough();
}

void SystemAudioRecordingSetup::startPlaythrough()
{
    if (m_ended)
        return;
    // Read anew because the device may have disappeared during the panel or the switch.
    const std::optional<QString> outputUID = audioDeviceUID(m_usersSelectedPlaythroughDeviceID);
    if (!outputUID) {
        fail(error(Error::couldNotGetOutputDevice));
        return;
    }
    platform::Result<std::unique_ptr<AudioPlaythrough>> made =
        AudioPlaythrough::create({m_recordingDeviceUID}, *outputUID);
    if (!made) {
        fail(made.error());
        return;
    }
    // Stored before it is started, so that fail() finds it here and can stop it if the start goes
    // wrong.
    m_playthrough = std::move(made).value();
    // Told only once it plays: a play-through that cannot start is the setup's failure, not silence.
    const std::weak_ptr<SystemAudioRecordingSetup> weakSelf = weak_from_this();
    // The setup owns the play-through and so must not be owned by its callback, hence the weak
    // pointer.
    m_playthrough->startRunning([weakSelf](const std::optional<platform::Error>& started) {
        const auto self = weakSelf.lock();
        if (!self || self->m_ended)
            return;
        if (started) {
            self->fail(*started); // drops the play-through, whose call this is: nothing of it is used after
            return;
        }
        // Set ahead of the completion, so that code called from there already sees the
        // play-through as running.
        self->m_playthroughPlays = true;
        self->finish(std::nullopt);
    });
}

// The first failure counts and later ones return early. What was begun is undone before the
// completion runs, so the caller hears of it when the play-through is gone and the restore is
// under way, though not yet confirmed.
void SystemAudioRecordingSetup::fail(const platform::Error& failure)
{
    if (m_ended)
        return;
    qCWarning(lcSystemAudio, "System audio could not be set up: %s %lld %s", qPrintable(failure.domain()),
              failure.code(), qPrintable(failure.localizedFailureReason()));
    undo(StopMode::Restore);
    m_ended = true;
    finish(failure);
}

void SystemAudioRecordingSetup::stop(StopMode mode)
{
    // An ended setup can still have something to undo: restoreUsersOutputDeviceNow() sets m_ended
    // but leaves the changer and the play-through in place. Only when both are gone is there
    // nothing left to do.
    if (m_ended && !m_changerToRecord && !m_playthrough)
        return;
    m_ended = true;
    // Emptied before the panel is rejected, so that nothing set off by the steps below can report
    // to the caller.
    m_startingCompletionHandler = {};
    if (m_panel)
        m_panel->reject();
    undo(mode);
}

void SystemAudioRecordingSetup::undo(StopMode mode)
{
    // Without a changer no switch was begun, so the default output was not touched by this setup
    // and is left alone.
    if (m_changerToRecord) {
        m_changerToRecord->cancel();
        m_changerToRecord.reset();
        // Whether or not the switch landed, the user's device is what must be the default now: the new
        // generation drops whatever of the old one is still queued, and this write comes after the rest.
        if (mode == StopMode::RestoreNow) {
            writeUsersOutputDeviceNow();
        } else {
            const quint64 generation = DefaultOutputWriter::shared().beginGeneration();
            // The callback captures nothing of the setup, which may therefore be destroyed while
            // this restore is still polling.
            SystemAudioDeviceChanger::start(
                m_usersSelectedSystemAudioOutputDeviceID, SwitchTimeout, generation,
                [](const std::optional<platform::Error>& result) {
                    if (result)
                        qCWarning(lcSystemAudio, "The output device was not put back: %s %lld",
                                  qPrintable(result->domain()), result->code());
                },
                m_timer);
        }
    }
    if (m_playthrough) {
        // Stopped before it is destroyed, and the flag is lowered with it so that it does not
        // outlast the play-through.
        m_playthrough->stopRunning();
        m_playthrough.reset();
        m_playthroughPlays = false;
    }
}

// Used at exit, so it leaves the changer and the play-through as they are. Setting m_ended turns
// callbacks that still arrive into no-ops.
void SystemAudioRecordingSetup::restoreUsersOutputDeviceNow()
{
    if (!m_changerToRecord)
        return;
    m_ended = true;
    writeUsersOutputDeviceNow();
}

void SystemAudioRecordingSetup::writeUsersOutputDeviceNow() const
{
    // The result is known when writeNow() returns; unlike the queued restore, no poll checks that
    // the hardware took the device.
    const DefaultOutputWriter::Result restored =
        DefaultOutputWriter::shared().writeNow(m_usersSelectedSystemAudioOutputDeviceID);
    if (restored.outcome == DefaultOutputWriter::Outcome::Failed)
        qCWarning(lcSystemAudio, "The output device was not put back: %s",
                  qPrintable(restored.error->localizedDescription()));
}

void SystemAudioRecordingSetup::finish(const std::optional<platform::Error>& result)
{
    // The handler is emptied before it is called, so it runs at most once even if it calls back
    // into the setup. After stop() it is already empty and nothing is reported.
    if (Completion completion = std::exchange(m_startingCompletionHandler, {}))
        completion(result);
}
