#pragma once

#include "app/ActionResponder.h"
#include "app/canvas/CaptureCountdownLayerController.h"
#include "app/session/Countdown.h"
#include "app/session/SessionWindowModel.h"
#include "app/session/SessionWindowView.h"

#include <QObject>
#include <functional>
#include <memory>

class CanvasView;
class QMainWindow;
class QMenu;
class QPixmap;
class QToolButton;

namespace platform {
class Bundle;
}

namespace Ui {
class SessionWindowController;
}

// The session window: the toolbar with the record, pause, timestamp, device, level, output and
// permission controls above the live preview. Its behaviour is SessionWindowModel's; this class loads
// the window (on its first showing), passes the controls' actions on and shows what the model says.
//
// Threads: main thread only.
class SessionWindowController : public QObject,
                                public SessionWindowView,
                                public ActionResponder,
                                public Countdown {
    Q_OBJECT
public:
    struct Services {
        SessionControlling* session;
        ApplicationDelegating* application;
        platform::AlertPresenter* alerts;
        SystemAudioOffer* loopback;
        CaptureAuthorization* authorization;
        std::shared_ptr<platform::UserDefaults> defaults;
        // Gives a newly loaded window the application's menu.
        std::function<void(QMainWindow*)> installMenu;
        // Where the toolbar's images are; the main bundle when none.
        const platform::Bundle* bundle = nullptr;
        // The countdown's sound; none without it.
        std::function<std::unique_ptr<CountdownSoundPlaying>(
            const CaptureCountdownLayerController::Environment&)>
            makeCountdownSound;
    };

    explicit SessionWindowController(Services services);
    ~SessionWindowController() override;

    // Null until the window has been shown once.
    QMainWindow* window() const { return m_window.get(); }
    SessionWindowModel& model() { return *m_model; }
    SessionWindowModel::Status status() const { return m_model->status(); }

    void showWindow();
    // Builds the window's widgets, as its first showing does, without showing it.
    void loadWindowIfNeeded();
    // The session's devices and capture start once the window has first painted, so that the window
    // is on screen before the libraries and devices behind it are up; a command that needs the session
    // starts them at once. Emits engineWillStart() and engineDidStart() around the one start.
    void startEngine();
    bool isEngineStarted() const { return m_engineStarted; }
    bool confirmCloseWhileRecording(std::function<void(bool)> completion);

    CanvasView* canvasView() const { return m_canvasView; }
    QMenu* menuSystemAudio() const { return m_menuSystemAudio.get(); }
    QMenu* menuMicrophones() const { return m_menuMicrophones.get(); }
    QMenu* menuCameras() const { return m_menuCameras.get(); }
    void menuNeedsUpdate(QMenu* menu);

    // SessionWindowView
    QWidget* sheetWindow() const override;
    bool isWindowVisible() const override;
    void closeWindow() override;
    void showToolbarState(const ToolbarState& state) override;
    void showDeviceSegments(const DeviceSegments& segments) override;
    void applyWindowSizing(const WindowSizing& sizing) override;
    void showPermissionItem(bool visible) override;
    void showAudioLevels(float left, float right) override;
    void showRecordingTimestamp(const QString& text) override;
    void showOutputSheet(const SessionConfiguration& configuration, bool editable) override;
    void showCaptureSession() override;
    QSize canvasSize() const override;
    void flashCanvas() override;
    void setPausedBezelVisible(bool visible) override;

    // Countdown: the canvas's.
    void startCountdown(std::function<void(bool completed)> completion) override;

    // ActionResponder
    bool respondsToAction(const QString& action) const override;
    Validation validateUserInterfaceItem(const QString& action, bool isMenuItem) const override;
    void performAction(const QString& action) override;

    std::pair<float, float> shownAudioLevels() const { return m_levels; }

signals:
    // The window has closed; emitted soon after the close, never inside it.
    void windowDidClose();
    // The session's status changed, and with it what the recording commands allow.
    void statusChanged();
    // The session's engine is about to start, and has started (see startEngine()).
    void engineWillStart();
    void engineDidStart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadWindow();
    void fillMenu(QMenu* menu, const QList<SessionDeviceMenus::MenuEntry>& entries);
    void addSlider(QMenu* menu, const SessionDeviceMenus::MenuEntry& entry);
    void windowDidFirstPaint();
    void markFirstPaint();
    QPixmap bundleImage(const QString& name) const;
    void setImage(QToolButton* button, const std::optional<QString>& name) const;

    Services m_services;
    std::unique_ptr<SessionWindowModel> m_model;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::SessionWindowController> m_ui;
    CanvasView* m_canvasView = nullptr; // the window's child
    std::unique_ptr<QMenu> m_menuSystemAudio;
    std::unique_ptr<QMenu> m_menuMicrophones;
    std::unique_ptr<QMenu> m_menuCameras;
    std::pair<float, float> m_levels{0.0f, 0.0f};
    bool m_closing = false;
    bool m_painted = false;
    bool m_engineStarted = false;
};
