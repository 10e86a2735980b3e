#pragma once

#include "app/preferences/AudioPreferences.h"
#include "app/systemaudio/LoopbackDriver.h"
#include "app/systemaudio/LoopbackStatus.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class AudioPreferencesViewController;
}

// The "audio" pane: the output for microphone monitoring, and the loopback driver's state with its
// Install/Uninstall and Update buttons. The driver state is read again each time the pane appears and
// each time its window becomes key (coming back from the installer, say); the device list each time
// the pane appears.
//
// Threads: main thread only.
class AudioPreferencesViewController : public QWidget {
    Q_OBJECT
public:
    AudioPreferencesViewController(std::shared_ptr<platform::UserDefaults> defaults,
                                   std::shared_ptr<MonitorDeviceSource> devices,
                                   std::shared_ptr<LoopbackDriver> driver, QWidget* parent = nullptr);
    ~AudioPreferencesViewController() override;

    QComboBox* monitorDevicesPopup() const;
    QLabel* loopbackVersionField() const;
    QPushButton* loopbackInstallButton() const;
    QPushButton* loopbackUpdateButton() const;
    bool observesWindowKey() const { return m_windowKeyObserved != nullptr; }

    void updateLoopbackStatus();
    void populateMonitorDevices();
    void monitorDevicesPopupAction();
    void loopbackInstallAction();
    void loopbackUpdateAction();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void launched(bool opened);

    std::unique_ptr<Ui::AudioPreferencesViewController> m_ui;
    AudioPreferences m_preferences;
    std::shared_ptr<LoopbackDriver> m_driver;
    // Kept in a flag, not read back from the button's localized title.
    bool m_showsInstalled = false;
    QWidget* m_windowKeyObserved = nullptr;
};
