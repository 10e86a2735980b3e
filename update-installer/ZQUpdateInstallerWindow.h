#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class ZQUpdateInstallerWindow;
}

// The installer's small window: the application's icon, the status text and a busy indicator.
class ZQUpdateInstallerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ZQUpdateInstallerWindow(QWidget* parent = nullptr);
    ~ZQUpdateInstallerWindow() override;

    // The host's display name, when the application gave it: the title and the status say it.
    void setHostApplicationName(const QString& name);
    void setApplicationIcon(const QString& bundlePath);
    QString statusText() const;

private:
    std::unique_ptr<Ui::ZQUpdateInstallerWindow> m_ui;
};
