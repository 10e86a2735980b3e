/*
 * Lets the session window's model and menus run without windows or real time. The fakes write down
 * what they are told in public fields and counters that tests read, and the fields that tests set
 * decide what the fakes report. Steps that take time wait for the test: a recording ends with
 * FakeSession::finish(), a countdown with FakeCountdown::end(), a sheet with
 * QueuedAlerts::answer(). FakeSession runs a recording clock on the manual clock and tells its
 * delegate of changes once its own state is up to date.
 */
#pragma once

#include "app/ApplicationDelegating.h"
#include "app/session/CaptureAuthorization.h"
#include "app/session/Countdown.h"
#include "app/session/SessionWindowView.h"
#include "app/systemaudio/SystemAudioOffer.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/ui/AlertPresenter.h"
#include "recording/CaptureDeviceSetup.h"
#include "recording/CapturePreview.h"
#include "recording/DefaultSessionConfiguration.h"
#include "recording/RecordingClock.h"
#include "recording/SessionControllerDelegate.h"
#include "recording/SessionControlling.h"
#include "tests/support/ManualHostClock.h"

#include <QFile>
#include <QStringList>
#include <deque>
#include <memory>

// Fakes of what the session window talks to. Threads: main thread only, as what they stand for.
namespace sessiontest {

// A recording session on a manual clock: commands write the clock's entries as the session controller
// does; the test finishes a stopped recording with finish().
class FakeSession : public SessionControlling {
public:
    explicit FakeSession(ManualHostClock& clock)
        : m_hostClock(clock)
        , m_clock(std::make_unique<RecordingClock>(clock))
    {}

    // The delegate is not owned. Recording needs one to be set, while configuration changes work
    // without it.
    void setDelegate(SessionControllerDelegate* delegate) override { m_events = delegate; }
    const std::optional<SessionConfiguration>& configuration() const override { return m_configuration; }
    // Storing comes before the notice, so the delegate reads the new value. Setting an equal
    // configuration counts and notifies again, which tests use to make the model look at the
    // device errors once more.
    void setConfiguration(std::optional<SessionConfiguration> configuration) override
    {
        m_configuration = std::move(configuration);
        ++configurationChanges;
        if (m_events)
            m_events->sessionConfigurationDidChange();
    }
    // Copies gains and nothing else into the stored configuration, without notice to the delegate,
    // so that a slider's step does not pass for a configuration change. Without a configuration it
    // does nothing and counts nothing.
    void setInputVolumes(const SessionConfiguration& configuration) override
    {
        if (!m_configuration)
            return;
        m_configuration->systemAudioInputGain = configuration.systemAudioInputGain;
        // Entries are paired by position, not by device id, up to the shorter list: with two
        // stored and one given, the second keeps its volume.
        for (qsizetype i = 0;
             i < m_configuration->audioDeviceConfigs.size() && i < configuration.audioDeviceConfigs.size();
             ++i)
            m_configuration->audioDeviceConfigs[i].volume = configuration.audioDeviceConfigs[i].volume;
        ++volumeChanges;
    }
    // The devices and the built-in setup are the system registry's, the tests' cameras among them.
    SessionConfiguration defaultConfiguration() const override { return defaultSessionConfiguration(); }
    QList<Device> cameras() const override { return registryDevices(platform::MediaType::Video); }
    QList<Device> microphones() const override { return registryDevices(platform::MediaType::Audio); }

    // One reading of the clock serves all four values, so they agree with one another. A
    // hostTimeAtStart still at its default means that no recording has started.
    RecordingState recordingState() const override
    {
        const platform::HostTime now = m_hostClock.now();
        return {m_clock->hostTimeAtStart != platform::HostTime(), m_clock->isRunning(now),
                m_clock->state(now).state == RecordingClock::State::paused, m_clock->state(now).time};
    }
    const std::optional<QUrl>& movieURL() const override { return m_movieURL; }

    platform::Status startRecording() override
    {
        // A clock that already has a timebase has been started; the call then succeeds without a
        // second start or notice.
        if (m_clock->masterTimebase())
            return {};
        // The error is returned before the clock is touched, so a refused start leaves the session
        // as it was and can be tried again.
        if (startError)
            return *startError;
        const platform::HostTime now = m_hostClock.now();
        if (auto started = m_clock->start(now); !started)
            return started;
        m_clock->addEntry(RecordingClock::Action::start, now);
        m_clock->hostTimeAtStart = now;
        m_movieURL = QUrl::fromLocalFile(moviePath);
        // A real file lets tests see whether a discarded movie is deleted; an empty path leaves
        // the disk alone.
        QFile file(moviePath);
        if (!moviePath.isEmpty() && file.open(QIODevice::WriteOnly))
            file.write("movie");
        ++starts;
        // Called last, when clock, URL and file are in place, since the delegate may read them at
        // once.
        m_events->recordingDidStart();
        return {};
    }
    void pauseRecording() override { pauseOrResume(RecordingClock::Action::pause, true); }
    void resumeRecording() override { pauseOrResume(RecordingClock::Action::resume, false); }
    // Adds the stop entry and no more: the recording counts as unfinished until finish(). A stop
    // before the start or after another stop is ignored.
    void stopRecording() override
    {
        if (m_clock->hostTimeAtStart == platform::HostTime() || m_clock->hasStopEntry())
            return;
        m_clock->addEntry(RecordingClock::Action::stop, m_hostClock.now());
        ++stops;
    }
    // Also works on a recording that is already stopped, in which case the stop entry is not added
    // twice. The flag silences finish() until reset(); the movie file is left for others to
    // delete.
    void cancelRecording() override
    {
        if (m_clock->hostTimeAtStart == platform::HostTime())
            return;
        if (!m_clock->hasStopEntry())
            m_clock->addEntry(RecordingClock::Action::stop, m_hostClock.now());
        ++cancels;
        m_cancelled = true;
    }
    // A fresh clock drops entries and start time, which makes a new start possible. The
    // configuration stays, and the delegate is notified without configurationChanges going up.
    void reset() override
    {
        m_clock = std::make_unique<RecordingClock>(m_hostClock);
        m_movieURL.reset();
        m_cancelled = false;
        ++resets;
        if (m_events)
            m_events->sessionConfigurationDidChange();
    }
    void updateAudioMonitor() override { ++monitorUpdates; }
    void startCapture() override { capturing = true; }
    void stopCapture() override { capturing = false; }
    QSize videoDimensions() const override { return videoSize; }
    AudioLevels audioLevels() const override { return levels; }
    QList<platform::Error> deviceErrors() const override { return errors; }
    CapturePreview& preview() override { return m_preview; }

    static QList<Device> registryDevices(platform::MediaType type)
    {
        QList<Device> devices;
        for (const auto& device : CaptureDeviceSetup::systemRegistry().devices(type))
            devices.append({device->uniqueID(), device->localizedName()});
        return devices;
    }

    // The movie-file output has finished the file (nothing arrives after a cancel).
    void finish(const std::optional<platform::Error>& error = std::nullopt)
    {
        if (!m_cancelled && m_events)
            m_events->recordingDidFinish(error);
    }

    QString moviePath;
    std::optional<platform::Error> startError;
    QSize videoSize{1280, 720};
    AudioLevels levels;
    QList<platform::Error> errors;
    bool capturing = false;
    int starts = 0, stops = 0, cancels = 0, resets = 0, configurationChanges = 0, monitorUpdates = 0,
        volumeChanges = 0;

private:
    // Ignored before the start and after the stop; otherwise the entry is written first and the
    // delegate told last.
    void pauseOrResume(RecordingClock::Action action, bool paused)
    {
        if (!m_clock->masterTimebase() || m_clock->hasStopEntry())
            return;
        m_clock->addEntry(action, m_hostClock.now());
        m_hostClock.advance(std::chrono::milliseconds(1)); // the entry is past once anyone reads the clock
        m_events->recordingDidPauseOrResume(paused);
    }

    ManualHostClock& m_hostClock;
    std::unique_ptr<RecordingClock> m_clock;
    SessionControllerDelegate* m_events = nullptr;
    std::optional<SessionConfiguration> m_configuration;
    std::optional<QUrl> m_movieURL;
    bool m_cancelled = false;
    CapturePreview m_preview;
};

struct FakeView : SessionWindowView {
    QWidget* sheetWindow() const override { return nullptr; }
    bool isWindowVisible() const override { return visible; }
    void closeWindow() override
    {
        ++closes;
        visible = false;
    }
    void showToolbarState(const ToolbarState& state) override { toolbar = state; }
    void showDeviceSegments(const DeviceSegments& shown) override { segments = shown; }
    void applyWindowSizing(const WindowSizing& shown) override { sizing = shown; }
    void showPermissionItem(bool shown) override { permissionItem = shown; }
    void showAudioLevels(float left, float right) override { levels = {left, right}; }
    void showRecordingTimestamp(const QString& text) override { timestamp = text; }
    void showOutputSheet(const SessionConfiguration& configuration, bool editable) override
    {
        outputSheets.append({configuration, editable});
    }
    void showCaptureSession() override {}
    QSize canvasSize() const override { return {960, 540}; }
    void flashCanvas() override { ++flashes; }
    void setPausedBezelVisible(bool shown) override { pausedBezel = shown; }

    bool visible = true;
    int closes = 0, flashes = 0;
    ToolbarState toolbar;
    DeviceSegments segments;
    // Optional so that a test can clear it and see whether another sizing arrives.
    std::optional<WindowSizing> sizing;
    bool permissionItem = true;
    std::pair<float, float> levels;
    QString timestamp;
    bool pausedBezel = false;
    QList<std::pair<SessionConfiguration, bool>> outputSheets;
};

// Keeps each completion until the test gives the countdown's end.
struct FakeCountdown : Countdown {
    // A start during a running countdown is counted but its completion dropped, so the first one
    // stays in force.
    void startCountdown(std::function<void(bool)> completion) override
    {
        ++starts;
        if (!running)
            running = std::move(completion);
    }
    void end()
    {
        // Emptied before the call: the completion may then start a new countdown, and a second
        // end() does nothing.
        auto completion = std::exchange(running, nullptr);
        if (completion)
            completion(true);
    }
    std::function<void(bool)> running;
    int starts = 0;
};

// Every sheet asked for, answered by the test in turn.
struct QueuedAlerts : platform::AlertPresenter {
    struct Sheet {
        platform::Alert alert;
        std::function<void(int)> completion;
    };
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        sheets.push_back({alert, std::move(completion)});
        ++shown;
    }
    QString frontMessage() const { return sheets.empty() ? QString() : sheets.front().alert.messageText(); }
    void answer(int code)
    {
        // Needs a sheet in the queue and takes the oldest. It is removed before its completion
        // runs, so that a completion asking for another sheet does not find this one still in
        // front.
        auto sheet = std::move(sheets.front());
        sheets.pop_front();
        sheet.completion(code);
    }
    std::deque<Sheet> sheets;
    // Goes on counting after sheets are answered, unlike the size of the queue.
    int shown = 0;
};

struct FakeApplication : ApplicationDelegating {
    struct Opened {
        QUrl movieURL;
        QSize contentSize;
        std::optional<platform::Error> error;
    };
    void openViewingWindow(const QUrl& movieURL, const SessionConfiguration&, const QSize& contentSize, bool,
                           const std::optional<platform::Error>& error) override
    {
        opened.append({movieURL, contentSize, error});
    }
    QList<Opened> opened;
};

struct FakeSystemAudioOffer : SystemAudioOffer {
    bool isDevicePresent() const override { return present; }
    platform::Alert makeInstallAlert() const override
    {
        platform::Alert alert;
        alert.setMessageText("Install the driver?");
        alert.addButton("Install");
        alert.addButton("Cancel");
        return alert;
    }
    void launchInstaller() override { ++installerLaunches; }
    bool present = true;
    int installerLaunches = 0;
};

struct FakeAuthorization : CaptureAuthorization {
    Status authorizationStatus(MediaType type) const override
    {
        return type == MediaType::video ? video : audio;
    }
    // Grants at once, inside the call, and leaves the status fields as the test set them.
    void requestAccess(MediaType type, std::function<void(bool)> completion) override
    {
        requested.append(type);
        completion(true);
    }
    bool openPrivacySettings(MediaType type) override
    {
        settingsOpened.append(type);
        return true;
    }
    Status video = Status::authorized;
    Status audio = Status::authorized;
    QList<MediaType> requested;
    QList<MediaType> settingsOpened;
};

} // namespace sessiontest
