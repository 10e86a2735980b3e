#pragma once

#include "app/ActionResponder.h"
#include "app/ActionTable.h"
#include "app/AppDelegateModel.h"
#include "app/ApplicationDelegating.h"
#include "app/canvas/CaptureCountdownLayerController.h"
#include "app/viewing/ViewingWindowController.h"
#include "update/ui/ZQUpdateAppTermination.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class CaptureAuthorization;
class PreferencesWindowController;
class SystemAudioOffer;
class QMainWindow;
class QWidget;
class SessionControlling;
class SessionWindowController;
class UpdateControlling;

namespace platform {
class AlertPresenter;
class Bundle;
class UserDefaults;
} // namespace platform

// The application's delegate: the launch (audio companion, registered defaults, update controller,
// session window), the application menu's commands and their validation, the quit road with its
// will-terminate work, and the open viewing windows, one per finished recording, placed beside the
// session window.
//
// Threads: main thread only.
class AppDelegate : public QObject,
                    public ApplicationDelegating,
                    public ActionResponder,
                    public ZQUpdateAppTermination {
    Q_OBJECT
public:
    struct Services {
        std::function<std::unique_ptr<SessionControlling>()> makeSession;
        platform::AlertPresenter* alerts;
        ViewingWindowController::Presenters viewingPresenters;
        SystemAudioOffer* loopback;
        CaptureAuthorization* authorization;
        std::shared_ptr<platform::UserDefaults> defaults;
        const platform::Bundle* bundle;
        // None until the update controller exists in the build.
        std::function<std::unique_ptr<UpdateControlling>(ZQUpdateAppTermination&)> makeUpdateController;
        // The update framework's own defaults, over the bundle's.
        std::function<void(QVariantMap&)> addUpdaterDefaults;
        std::function<std::unique_ptr<PreferencesWindowController>()> makePreferences;
        // Puts the user's default output back (the system-audio setup's stop).
        std::function<void()> stopSystemAudio;
        std::function<void()> exit;
        std::function<std::unique_ptr<ViewingWindow>(const ViewingWindowController::Presenters&)>
            makeViewingWindow;
        // Make a player's view and a player once and let them go (see ViewingWindowController).
        std::function<void()> loadPlayerView;
        std::function<void()> loadPlayer;
        // The session window's countdown sound; none without it.
        std::function<std::unique_ptr<CountdownSoundPlaying>(
            const CaptureCountdownLayerController::Environment&)>
            makeCountdownSound;
    };

    explicit AppDelegate(Services services);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void finishLaunching();
    // The launch's part that lays out no text: the bundle's defaults and the session window's widgets.
    // Runs while the font configuration is read; finishLaunching() does it first when nothing has.
    void prepareLaunch();
    // The update controller, once the session window has painted and its engine started.
    void finishLaunchingAfterFirstPaint();
    // A quit request from the menu, the last window or a termination signal.
    void requestTermination();
    AppDelegateModel::TerminateReply applicationShouldTerminate();
    // The will-terminate work, once, whoever asks.
    void applicationWillTerminate();
    // A second start of this bundle asked us to come forward.
    void activate();

    void newSession();
    void showPreferences();
    void checkForUpdates();
    void showHelp();

    // ApplicationDelegating
    void openViewingWindow(const QUrl& movieURL, const SessionConfiguration& configuration,
                           const QSize& contentSize, bool keepFrame,
                           const std::optional<platform::Error>& error) override;

    // ZQUpdateAppTermination: the update framework's quit goes the same road.
    void askToTerminate(std::function<void(bool mayTerminate)> reply) override;
    bool mayTerminateNow() const override;
    void terminate() override;

    // ActionResponder
    bool respondsToAction(const QString& action) const override;
    Validation validateUserInterfaceItem(const QString& action, bool isMenuItem) const override;
    void performAction(const QString& action) override;

    SessionWindowController& sessionWindowController() const { return *m_sessionWindowController; }
    SessionControlling& session() const { return *m_session; }
    const std::vector<std::unique_ptr<ViewingWindow>>& viewingWindows() const { return m_viewingWindows; }
    UpdateControlling* updateController() const { return m_updateController.get(); }
    PreferencesWindowController* preferences() const { return m_preferences.get(); }
    const AppDelegateModel& terminationModel() const { return m_model; }

    // Gives a window the application menu, asking `first` before this delegate.
    void installApplicationMenu(QWidget* window, ActionResponder* first, bool withRecordingMenu);

signals:
    // What the menus' commands allow may have changed: every application menu validates its items.
    void userInterfaceStateChanged();

private:
    ActionTable makeActions();
    void showSessionWindowIfAllowed();
    void viewingWindowWillClose(ViewingWindow& closed);
    void windowDidClose();
    bool anyWindowIsVisible() const;
    std::vector<ClosableWindow*> savingViewingWindows() const;

    Services m_services;
    std::unique_ptr<UpdateControlling> m_updateController;
    std::unique_ptr<SessionControlling> m_session;
    std::unique_ptr<SessionWindowController> m_sessionWindowController;
    std::vector<std::unique_ptr<ViewingWindow>> m_viewingWindows;
    bool m_playerComponentsLoaded = false; // by the first recording
    std::unique_ptr<PreferencesWindowController> m_preferences;
    AppDelegateModel m_model;
    const ActionTable m_actions;
    bool m_launched = false;
    bool m_prepared = false;
};

// Starts the bundle's audio companion program with this process's id as its one argument.
void launchAudioHelper(const platform::Bundle& bundle);
// Registers the bundle's "Defaults" property list, with the update defaults over it.
void registerBundledDefaults(const platform::Bundle& bundle, platform::UserDefaults& defaults);
