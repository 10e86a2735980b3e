#pragma once

#include "platform/core/Error.h"
#include "platform/core/KeyValueObserver.h"
#include "platform/ui/Panel.h"
#include "update/ZQUpdateExport.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class ZQUpdateAppTermination;
class ZQUpdateAppUpdate;
class ZQUpdateHost;
class ZQUpdateReleaseNotesView;

namespace platform {
class AlertPresenter;
class UrlOpener;
} // namespace platform

namespace Ui {
class ZQUpdatePanel;
}

// The panel that offers an update: its version line, its release notes, a status line with a progress
// bar, and a main button whose meaning follows the update's state (show the web page, download,
// install later, install and relaunch, restart) beside a button that dismisses or cancels.
//
// Shown as a window or a sheet, the panel keeps itself alive until it closes and then deletes itself.
// Closing always stops its observation of the update and lets the update go, and the close code goes
// to the completion once: 1 when the main button did its job, 0 otherwise. The panel and the update
// live apart: what the update reports after the panel closed reaches nothing. Before it installs,
// the panel asks the application whether it may quit; a no installs nothing.
//
// Threads: main thread only; the update reports its changes and runs its callbacks there.
class ZQUPDATE_EXPORT ZQUpdatePanel : public platform::Panel, private platform::KeyValueObserver {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(int code)>;

    // A new panel without a parent.
    static ZQUpdatePanel* panel();
    explicit ZQUpdatePanel(QWidget* parent = nullptr);
    ~ZQUpdatePanel() override;

    std::shared_ptr<ZQUpdateAppUpdate> appUpdate() const { return m_update; }
    void setAppUpdate(std::shared_ptr<ZQUpdateAppUpdate> update);
    unsigned numberOfUpdatesAvailable() const { return m_numberOfUpdatesAvailable; }
    void setNumberOfUpdatesAvailable(unsigned number) { m_numberOfUpdatesAvailable = number; }
    bool allowsDownloadingInBackground() const { return m_allowsDownloadingInBackground; }
    void setAllowsDownloadingInBackground(bool allows) { m_allowsDownloadingInBackground = allows; }

    // The services the panel uses; the standard ones unless set. Not owned: they outlive the panel and
    // the callbacks of its update.
    void setHost(const ZQUpdateHost* host) { m_host = host; }
    void setAlertPresenter(platform::AlertPresenter* alerts) { m_alerts = alerts; }
    void setUrlOpener(platform::UrlOpener* opener);
    void setTermination(ZQUpdateAppTermination* termination) { m_termination = termination; }

    // A floating window that keeps itself until it closes.
    void showWindow(CompletionHandler completion);
    int runModal();
    void beginSheetModalForWindow(QWidget* window, CompletionHandler completion);
    void closeWithCode(int code);

    void willDisplay();
    void updateStatusField();

    QLabel* titleField() const;
    QLabel* secondaryField() const;
    QLabel* statusField() const;
    QProgressBar* progressIndicator() const;
    QPushButton* installButton() const;
    QPushButton* cancelButton() const;
    QPushButton* skipButton() const;
    ZQUpdateReleaseNotesView* webView() const { return m_webView; }

    void done(int code) override;

public slots:
    void install();
    void cancel();
    void skip();

private:
    void observeValueForKeyPath(const QString& keyPath, platform::KeyValueObservable* object,
                                const QVariantMap& change, void* context) override;
    void stopObserving();
    void showProgress(bool shown);
    void startInstalling();
    void presentError(const platform::Error& error) const;

    std::unique_ptr<Ui::ZQUpdatePanel> m_ui;
    ZQUpdateReleaseNotesView* m_webView = nullptr;
    std::shared_ptr<ZQUpdateAppUpdate> m_update;
    CompletionHandler m_completionHandler;
    bool m_retained = false;
    bool m_displayedAsSheet = false;
    bool m_displayedAsModal = false;
    bool m_closing = false;
    bool m_allowsDownloadingInBackground = false;
    unsigned m_numberOfUpdatesAvailable = 0;
    const ZQUpdateHost* m_host;
    platform::AlertPresenter* m_alerts;
    platform::UrlOpener* m_opener;
    ZQUpdateAppTermination* m_termination;
};
