#pragma once

#include "update/ZQUpdateExport.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class ZQUpdateCheckingPanel;
}

// A small modal panel that says an update check is under way and can turn into the "up to date"
// message. Closing it only ends its modal run: nothing here ends the process.
//
// Threads: main thread only.
class ZQUPDATE_EXPORT ZQUpdateCheckingPanel : public QDialog {
    Q_OBJECT
public:
    static ZQUpdateCheckingPanel* updateCheckingPanel();
    explicit ZQUpdateCheckingPanel(QWidget* parent = nullptr);
    ~ZQUpdateCheckingPanel() override;

    // Shows "Checking for update…" and runs the modal loop; 1 after close(), 0 after cancel().
    int runModal();
    bool isRunning() const { return m_running; }
    void close();
    void showUpToDate();

    QLabel* titleField() const;
    QLabel* messageField() const;
    QPushButton* button() const;
    QProgressBar* progressIndicator() const;

    // Escape and the close box cancel.
    void reject() override { cancel(); }

public slots:
    void cancel();

private:
    void buttonClicked();
    void stop(int code);

    std::unique_ptr<Ui::ZQUpdateCheckingPanel> m_ui;
    bool m_running = false;
};
