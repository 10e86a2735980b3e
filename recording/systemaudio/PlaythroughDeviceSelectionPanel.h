#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QPushButton;
class QToolButton;
namespace Ui {
class PlaythroughDeviceSelectionPanel;
}

// The modal panel in which the user picks the device that system audio is played through to. It runs
// only application-modal (runModal() answers 1 for OK); its help button shows the message in a help tip.
//
// Threads: main thread only.
class PlaythroughDeviceSelectionPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int OKResponse = 1;

    explicit PlaythroughDeviceSelectionPanel(QWidget* parent = nullptr);
    ~PlaythroughDeviceSelectionPanel() override;

    void reloadDevices();
    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    void selectDevice(const QString& uid);
    // Empty when nothing is selected or "Off" is.
    QString selectedDeviceUID() const;
    int runModal();
    // Running it as a sheet of a window is refused: it is application-modal only.
    void open() override;

    QComboBox* audioDevicesPopup() const;
    QPushButton* okButton() const;
    QToolButton* helpButton() const;

public slots:
    void ok();
    void popupChanged();
    void helpButtonAction();

private:
    void updateOKButton();

    std::unique_ptr<Ui::PlaythroughDeviceSelectionPanel> m_ui;
    QString m_message;
};
