#pragma once

#include <QObject>
#include <QRect>
#include <memory>

class AudioPreferencesViewController;
class LoopbackDriver;
class MonitorDeviceSource;
class QMainWindow;
class QWidget;
class RecordingPreferencesViewController;

namespace platform {
class UserDefaults;
}

namespace Ui {
class PreferencesWindowController;
}

// The preferences window: two panes, "recording" and "audio", chosen from its toolbar. Switching panes
// resizes the window to the pane, keeping its top edge and its horizontal centre.
//
// Threads: main thread only.
class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    enum class Pane { recording = 0, audio = 1 };

    PreferencesWindowController(std::shared_ptr<platform::UserDefaults> defaults,
                                std::shared_ptr<MonitorDeviceSource> devices,
                                std::shared_ptr<LoopbackDriver> driver);
    ~PreferencesWindowController() override;

    QMainWindow* window() const { return m_window.get(); }
    RecordingPreferencesViewController* recordingVC() const { return m_recordingVC; }
    AudioPreferencesViewController* audioVC() const { return m_audioVC; }
    QWidget* currentVC() const { return m_currentVC; }

    void showWindow();
    void showPane(Pane pane);

    // The window's new rectangle for a pane of that size: same top, same centre, x rounded down.
    static QRect paneFrame(const QRect& oldFrame, const QSize& paneSize);

private:
    void windowDidLoad();

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::PreferencesWindowController> m_ui;
    RecordingPreferencesViewController* m_recordingVC;
    AudioPreferencesViewController* m_audioVC;
    QWidget* m_currentVC = nullptr;
};
