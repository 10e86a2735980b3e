#pragma once

#include "app/session/CaptureAuthorization.h"
#include "app/session/SessionEvents.h"
#include "app/session/SessionWindowView.h"
#include "recording/SessionConfiguration.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class ApplicationDelegating;
class Countdown;
class SystemAudioOffer;
class QTimer;
class Receptionist;
class SessionControlling;

namespace platform {
class AlertPresenter;
class HostClock;
class UserDefaults;
} // namespace platform

// What the session window knows and decides, without any widget: the status the toolbar follows, the
// recording commands, the keep-recording question with its answers given later, menu validation, the
// device menus and what choosing in them changes, window sizing, the permission item and the recording
// timestamp. It reports to its view and talks to the session, the countdown, the alerts and the
// application through interfaces.
//
// Threads: main thread only; the session's events, the countdown's completion, the sheets' answers and
// both timers arrive there.
class SessionWindowModel : public QObject, public SessionEvents {
    Q_OBJECT
public:
    enum class Status { setup = 0, countingDown = 1, recording = 2, stopping = 3 };

    struct Dependencies {
        SessionControlling* session;
        SessionWindowView* view;
        Countdown* countdown; // none until the canvas exists
        platform::AlertPresenter* alerts;
        ApplicationDelegating* application;
        SystemAudioOffer* loopback;
        CaptureAuthorization* authorization;
        std::shared_ptr<platform::UserDefaults> defaults;
        const platform::HostClock* clock;
    };

    struct Validation {
        bool enabled = false;
        std::optional<QString> title; // a new title for a menu item, when it has one
        bool operator==(const Validation&) const = default;
    };

    struct CaptureDeviceItem {
        QString uniqueID;
        QString localizedName;
    };

    struct MenuEntry {
        enum class Kind { header, separator, item, slider };
        Kind kind = Kind::item;
        QString title;
        QString action; // the action the item or slider sends
        QVariant representedObject;
        bool checked = false;
        float sliderValue = 0.0f;
        int tag = 0;
    };

    explicit SessionWindowModel(Dependencies dependencies, QObject* parent = nullptr);
    ~SessionWindowModel() override;

    Status status() const { return m_status; }
    // The canvas's countdown, once the canvas exists.
    void setCountdown(Countdown* countdown) { m.countdown = countdown; }
    static QString statusName(Status status);

    // The window's life.
    void windowDidLoad();
    void windowDidShow();
    // Whether the window may close now; closes it later through the keep-recording question.
    bool windowShouldClose();
    void windowWillClose();

    // Recording commands; a command that does not fit the status changes nothing.
    void startStopRecording();
    void pauseResumeRecording();
    void toggleRecording();
    void stopRecording();
    void countdownDidFinish(bool completed);
    void discardRecording();
    void resetToSetup();

    // Yes when nothing is under way; otherwise asks whether to keep the recording, answers no and gives
    // the final answer to the completion later.
    bool confirmCloseWhileRecording(std::function<void(bool)> completion);

    // The actions this window handles, by name ("toggleRecording:" ...).
    static const QStringList& actions();
    bool respondsToAction(const QString& action) const;
    Validation validateAction(const QString& action, bool isMenuItem = true) const;
    // Runs an action of actions() with no sender.
    void performAction(const QString& action);

    // SessionEvents
    void sessionConfigurationDidChange() override;
    void recordingDidStart() override;
    void recordingDidPauseOrResume(bool paused) override;
    void captureDidFail(const platform::Error& error) override;
    void recordingDidFinish(const std::optional<platform::Error>& error) override;

    // The toolbar.
    SessionWindowView::ToolbarState toolbarStateForStatus() const;
    void updateToolbarForStatus();
    SessionWindowView::DeviceSegments deviceSegments() const;
    static std::optional<SessionWindowView::WindowSizing> windowSizingForVideo(const QSize& videoDimensions);
    void updateAudioLevels();
    void updateRecordingTimestamp();
    bool hasRecordingTimestampTimer() const { return m_recordingTimestampTimer != nullptr; }
    bool hasAudioLevelTimer() const { return m_audioLevelTimer != nullptr; }

    // The device menus, rebuilt each time one opens.
    QList<MenuEntry> systemAudioMenu() const;
    QList<MenuEntry> microphonesMenu(const QList<CaptureDeviceItem>& audioDevices) const;
    QList<MenuEntry> camerasMenu(const QList<CaptureDeviceItem>& videoDevices) const;
    void selectedSystemAudio();
    void selectedMicrophone(const QVariant& representedObject);
    void selectedCamera(const QVariant& representedObject);
    // A slider's movement: the volume changes at once and is saved a little later; the devices, the
    // default output and the window's size are left alone.
    void changedSystemGain(float value);
    void changedMicGain(int tag, float value);

    // Permission.
    bool permissionItemIsVisible() const { return m_permissionItemIsVisible; }
    void updatePermissionItem();
    void grantPermission();

    // The output sheet's answer: applied only for code 1 and a configuration that differs.
    bool outputSheetIsEditable() const;
    void outputInfoPanelDidEnd(int returnCode, const SessionConfiguration& configuration);

    int pendingKeepAnswerCount() const { return int(m_pendingKeepAnswers.size()); }

signals:
    void statusChanged(SessionWindowModel::Status status);

private:
    void setStatus(Status status);
    void keepRecordingSheetDidEnd(int answer, const std::function<void(bool)>& completion);
    void answerPendingKeepAnswers(bool answer);
    bool recordingHasStarted() const;
    bool clockIsPaused() const;
    void presentCaptureErrors();
    void presentErrorSheet(const platform::Error& error);
    void requestPermission(CaptureAuthorization::MediaType type);
    void changeConfiguration(const std::function<void(SessionConfiguration&)>& change);
    void changeInputVolumes(const std::function<void(SessionConfiguration&)>& change);
    void observeMonitoringDefaults();
    void saveConfiguration();
    void saveConfigurationSoon();
    void savePendingConfiguration();

    Dependencies m;
    Status m_status = Status::setup;
    bool m_permissionItemIsVisible = true;
    std::unique_ptr<QTimer> m_audioLevelTimer;
    std::unique_ptr<QTimer> m_recordingTimestampTimer;
    // Collects a moving slider's volumes into a few saves a second.
    std::unique_ptr<QTimer> m_volumeSaveTimer;
    std::shared_ptr<Receptionist> m_monitorMicrophoneAudioReceptionist;
    std::shared_ptr<Receptionist> m_monitorMicrophoneAudioVolumeReceptionist;
    std::shared_ptr<Receptionist> m_monitorMicrophoneAudioDeviceReceptionist;
    std::vector<std::function<void(bool)>> m_pendingKeepAnswers;
    // Errors whose sheet is up, so that a configuration change does not show them again.
    QList<platform::Error> m_errorsOnScreen;
};
