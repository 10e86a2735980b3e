#pragma once

#include "app/ActionTable.h"
#include "app/session/CaptureAuthorization.h"
#include "app/session/CapturePermissions.h"
#include "app/session/SessionDeviceMenus.h"
#include "app/session/SessionWindowView.h"
#include "recording/SessionConfiguration.h"
#include "recording/SessionControllerDelegate.h"

#include <QList>
#include <QObject>
#include <QString>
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
class UserDefaults;
} // namespace platform

// What the session window knows and decides, without any widget: the status the toolbar follows, the
// recording commands, the keep-recording question with its answers given later, the window's actions
// by name, the window's size for the video and the recording timestamp. The device menus and the
// permission item are classes of their own that it holds. It reports to its view and talks to the
// session, the countdown, the alerts and the application through interfaces.
//
// Threads: main thread only; the session controller's delegate calls, the countdown's completion, the
// sheets' answers and both timers arrive there.
class SessionWindowModel : public QObject, public SessionControllerDelegate {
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
    };

    using Validation = ActionResponder::Validation;

    explicit SessionWindowModel(Dependencies dependencies, QObject* parent = nullptr);
    ~SessionWindowModel() override;

    Status status() const { return m_status; }
    // The canvas's countdown, once the canvas exists.
    void setCountdown(Countdown* countdown) { m.countdown = countdown; }
    static QString statusName(Status status);

    SessionDeviceMenus& deviceMenus() { return m_deviceMenus; }
    CapturePermissions& permissions() { return m_permissions; }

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

    // The actions this window handles, by name ("toggleRecording:" ...), the menus' and the toolbar's.
    QStringList actions() const { return m_actions.names(); }
    bool respondsToAction(const QString& action) const { return m_actions.contains(action); }
    Validation validateAction(const QString& action, bool isMenuItem = true) const;
    void performAction(const QString& action, const ActionTable::Sender& sender = {});

    // SessionControllerDelegate
    void sessionConfigurationDidChange() override;
    void recordingDidStart() override;
    void recordingDidPauseOrResume(bool paused) override;
    void captureDidFail(const platform::Error& error) override;
    void recordingDidFinish(const std::optional<platform::Error>& error) override;

    // The toolbar.
    SessionWindowView::ToolbarState toolbarStateForStatus() const;
    void updateToolbarForStatus();
    SessionWindowView::DeviceSegments deviceSegments() const;
    // The window's proportions and size follow the camera's picture, on every configuration change.
    void updateWindowSizeForVideo();
    static std::optional<SessionWindowView::WindowSizing> windowSizingForVideo(const QSize& videoDimensions);
    void updateAudioLevels();
    void updateRecordingTimestamp();
    bool hasRecordingTimestampTimer() const { return m_recordingTimestampTimer != nullptr; }
    bool hasAudioLevelTimer() const { return m_audioLevelTimer != nullptr; }

    // The output sheet: editable while no recording has started; its answer is applied only for code 1
    // and a configuration that differs.
    void showOutputInfo();
    bool outputSheetIsEditable() const;
    void outputInfoPanelDidEnd(int returnCode, const SessionConfiguration& configuration);

    int pendingKeepAnswerCount() const { return int(m_pendingKeepAnswers.size()); }

signals:
    void statusChanged(SessionWindowModel::Status status);

private:
    ActionTable makeActions();
    void setStatus(Status status);
    void keepRecordingSheetDidEnd(int answer, const std::function<void(bool)>& completion);
    void answerPendingKeepAnswers(bool answer);
    bool recordingHasStarted() const;
    bool recordingIsPaused() const;
    Validation validateToggleRecording(bool isMenuItem) const;
    void presentCaptureErrors();
    void presentErrorSheet(const platform::Error& error);
    void observeMonitoringDefaults();
    void saveConfiguration();
    void saveConfigurationSoon();
    void savePendingConfiguration();

    Dependencies m;
    Status m_status = Status::setup;
    SessionDeviceMenus m_deviceMenus;
    CapturePermissions m_permissions;
    const ActionTable m_actions;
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
