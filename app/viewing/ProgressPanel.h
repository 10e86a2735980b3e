#pragma once

#include "platform/ui/Panel.h"

#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Ui {
class ProgressPanel;
}

// The sheet that shows how far a long operation has come, refreshed once a second while it is up, with
// Cancel as its only button: nothing but the end of the operation or a cancel uncovers the window.
//
// Threads: main thread only; the update operation and the completion run there.
class ProgressPanel : public platform::Panel {
    Q_OBJECT
public:
    using Update = std::function<void(ProgressPanel&)>;

    explicit ProgressPanel(QWidget* parent = nullptr);
    ~ProgressPanel() override;

    QWidget* theContentView() const;
    QLabel* imageView() const;
    QLabel* descriptionField() const;
    QLabel* detailsField() const;
    QProgressBar* progressIndicator() const;
    QVBoxLayout* stackView() const;
    QPushButton* cancelButton() const;
    const QTimer& updateTimer() const { return m_updateTimer; }

    // Runs the operation, shows the picture's row only when there is a picture, and fits the panel
    // to 400 points wide and its content's height.
    void update(const Update& update);
    // Updates once and then every second until the sheet ends; the completion gets the return code.
    void beginSheet(QWidget* window, Update update, std::function<void(int returnCode)> completion);
    using platform::Panel::beginSheet;

public slots:
    void ok();
    void cancel();

private:
    std::unique_ptr<Ui::ProgressPanel> m_ui;
    QTimer m_updateTimer;
};
