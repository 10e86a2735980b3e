/*
 * Shows one update and takes the user from the offer through download to installation.
 * setAppUpdate() comes first, because the display methods fill the fields from m_update in
 * willDisplay() and leave them alone without one. From then on the update's reports arrive in
 * observeValueForKeyPath(), and updateStatusField() redraws the status, buttons and bar from the
 * state that ZQUpdatePanelModel works out. A click on the main button reads that state afresh to
 * choose the action. closeWithCode() ends the display in the way it was begun, lets go of the
 * update and calls the completion handler.
 */
#include "update/ui/ZQUpdatePanel.h"

#include "logging/ZQLog.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/PlainTitle.h"
#include "platform/ui/UrlOpener.h"
#include "ui_ZQUpdatePanel.h"
#include "update/ZQUpdateHost.h"
#include "update/ui/ZQUpdateAppTermination.h"
#include "update/ui/ZQUpdateAppUpdate.h"
#include "update/ui/ZQUpdatePanelModel.h"
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include <QPointer>
#include <QScreen>

namespace {

constexpr int CloseDismissed = 0;
constexpr int CloseDone = 1;
// Steps of the bar for a progress of 0 to 1, so 0.25 becomes 250.
constexpr int ProgressSteps = 1000;

// The panel's own registrations, told apart from any other.
int observationContext;

// A title or enabled flag that the model leaves out keeps the button's present value. Qt reads an
// ampersand in button text as a shortcut mark, so the title is escaped first.
void apply(QPushButton* button, const ZQUpdatePanelModel::Button& state)
{
    if (state.title)
        button->setText(platform::PlainTitle::escaped(*state.title));
    if (state.enabled)
        button->setEnabled(*state.enabled);
}

} // namespace

ZQUpdatePanel* ZQUpdatePanel::panel()
{
    return new ZQUpdatePanel;
}

ZQUpdatePanel::ZQUpdatePanel(QWidget* parent)
    : Panel(parent)
    , m_ui(std::make_unique<Ui::ZQUpdatePanel>())
    , m_host(&ZQUpdateHost::host())
    , m_alerts(&platform::AlertPresenter::standard())
    , m_opener(&platform::UrlOpener::standard())
    , m_termination(&ZQUpdateAppTermination::standard())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_webView = new ZQUpdateReleaseNotesView(m_ui->webViewContainer);
    m_webView->setObjectName("webView");
    m_webView->setOpener(m_opener);
    m_ui->webViewContainer->layout()->addWidget(m_webView);
    m_ui->progressIndicator->setRange(0, ProgressSteps);
    connect(m_ui->installButton, &QPushButton::clicked, this, &ZQUpdatePanel::install);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &ZQUpdatePanel::cancel);
    connect(m_ui->skipButton, &QPushButton::clicked, this, &ZQUpdatePanel::skip);
    m_ui->skipButton->hide();
}

ZQUpdatePanel::~ZQUpdatePanel()
{
    stopObserving();
}

// The release notes view holds its own pointer to the opener, so both must change together.
void ZQUpdatePanel::setUrlOpener(platform::UrlOpener* opener)
{
    m_opener = opener;
    m_webView->setOpener(opener);
}

QLabel* ZQUpdatePanel::titleField() const
{
    return m_ui->titleField;
}
QLabel* ZQUpdatePanel::secondaryField() const
{
    return m_ui->secondaryField;
}
QLabel* ZQUpdatePanel::statusField() const
{
    return m_ui->statusField;
}
QProgressBar* ZQUpdatePanel::progressIndicator() const
{
    return m_ui->progressIndicator;
}
QPushButton* ZQUpdatePanel::installButton() const
{
    return m_ui->installButton;
}
QPushButton* ZQUpdatePanel::cancelButton() const
{
    return m_ui->cancelButton;
}
QPushButton* ZQUpdatePanel::skipButton() const
{
    return m_ui->skipButton;
}

void ZQUpdatePanel::setAppUpdate(std::shared_ptr<ZQUpdateAppUpdate> update)
{
    // Must run while m_update still names the old update; otherwise the panel would stay
    // registered with it.
    stopObserving();
    m_update = std::move(update);
    if (!m_update)
        return;
    // No old or new values are requested, because the handler reads the current ones from the
    // update itself.
    for (const QString& key : {ZQUpdateAppUpdate::DownloadProgressKey, ZQUpdateAppUpdate::IsDownloadingKey})
        m_update->addObserver(this, key, {}, &observationContext);
}

// Does not clear m_update, so each caller replaces or drops it afterwards; that keeps the same
// registration from being removed twice.
void ZQUpdatePanel::stopObserving()
{
    if (!m_update)
        return;
    for (const QString& key : {ZQUpdateAppUpdate::DownloadProgressKey, ZQUpdateAppUpdate::IsDownloadingKey})
        m_update->removeObserver(this, key, &observationContext);
}

void ZQUpdatePanel::observeValueForKeyPath(const QString& keyPath, platform::KeyValueObservable* object,
                                           const QVariantMap& change, void* context)
{
    if (context != &observationContext || !m_update || object != m_update.get()) {
        KeyValueObserver::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    showProgress(m_update->isDownloading());
    m_ui->progressIndicator->setValue(int(m_update->downloadProgress() * ProgressSteps));
    updateStatusField();
}

void ZQUpdatePanel::showProgress(bool shown)
{
    m_ui->progressIndicator->setVisible(shown);
    // Back to zero, so that the next download does not begin with the old position.
    if (!shown)
        m_ui->progressIndicator->setValue(0);
}

void ZQUpdatePanel::willDisplay()
{
    if (!m_update)
        return;
    m_ui->titleField->setText(ZQUpdatePanelModel::title(*m_host));
    const ZQUpdatePanelModel::VersionLine line =
        ZQUpdatePanelModel::versionLine(*m_host, *m_update, m_numberOfUpdatesAvailable);
    m_ui->secondaryField->setTextFormat(line.format);
    m_ui->secondaryField->setText(line.text);
    updateStatusField();
    if (const std::optional<QUrl> notes = m_update->releaseNotesURL())
        m_webView->load(*notes);
}

void ZQUpdatePanel::updateStatusField()
{
    m_ui->statusField->show();
    if (!m_update)
        return;
    // The model decides text, alignment, button states and bar visibility together, which keeps
    // them consistent with one another.
    const ZQUpdatePanelModel::Status status =
        ZQUpdatePanelModel::status(*m_update, m_allowsDownloadingInBackground);
    m_ui->statusField->setText(status.text);
    m_ui->statusField->setAlignment(status.alignment | Qt::AlignVCenter);
    apply(m_ui->installButton, status.main);
    apply(m_ui->cancelButton, status.second);
    if (m_update->isInstalling())
        m_ui->progressIndicator->setRange(0, 0); // busy: unpacking has no measure the panel sees
    else
        m_ui->progressIndicator->setRange(0, ProgressSteps);
    // Comes after the range is restored, so that the value set below is measured against the full
    // number of steps.
    showProgress(status.progressShown);
    if (status.progressShown && m_update->isDownloading())
        m_ui->progressIndicator->setValue(int(m_update->downloadProgress() * ProgressSteps));
}

// Returns at once. The panel owns itself from here on: m_retained makes closeWithCode() delete it
// after the completion handler has run.
void ZQUpdatePanel::showWindow(CompletionHandler completion)
{
    m_displayedAsSheet = false;
    m_displayedAsModal = false;
    m_completionHandler = std::move(completion);
    m_retained = true;
    willDisplay();
    // Changing a window flag hides a visible window, so this comes before show().
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The final size is needed before centring. On a free area of 1920 by 1040, a 600 by 400 panel
    // gets its corner at 959 - 299 = 660 and 519 - 199 = 320.
    adjustSize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

// Blocks until the panel is closed and returns the close code. m_retained is not set here, so the
// caller still owns the panel afterwards.
int ZQUpdatePanel::runModal()
{
    m_displayedAsSheet = false;
    m_displayedAsModal = true;
    willDisplay();
    return exec();
}

void ZQUpdatePanel::beginSheetModalForWindow(QWidget* window, CompletionHandler completion)
{
    m_displayedAsSheet = true;
    m_displayedAsModal = false;
    m_completionHandler = std::move(completion);
    m_retained = true;
    willDisplay();
    Panel::beginSheet(window, nullptr);
}

// A call that arrives while closeWithCode() is at work goes to the base class, which really ends
// the dialog. Any other call is sent through closeWithCode() first, so that the update is released
// and the completion handler runs.
void ZQUpdatePanel::done(int code)
{
    if (m_closing)
        Panel::done(code);
    else
        closeWithCode(code); // Escape or the window's close box
}

void ZQUpdatePanel::closeWithCode(int code)
{
    if (m_closing)
        return;
    // Stays set until the end, so that a close requested from the completion handler or from
    // ending the sheet does not start a second round.
    m_closing = true;
    if (m_displayedAsSheet)
        endSheet(code);
    else if (m_displayedAsModal)
        QDialog::done(code);
    else
        hide();
    // Observation ends before the pointer is dropped, since stopObserving() does nothing without
    // an update.
    stopObserving();
    m_update = nullptr;
    // Taken out of the member before the call, so one display reports its code once.
    if (CompletionHandler completion = std::exchange(m_completionHandler, nullptr))
        completion(code);
    // Deletion waits for the event loop, so the members may still be used below.
    if (std::exchange(m_retained, false))
        deleteLater();
    m_closing = false;
}

void ZQUpdatePanel::presentError(const platform::Error& error) const
{
    m_alerts->beginSheetModal(platform::ErrorPresenter::alertForError(error), nullptr, nullptr);
}

void ZQUpdatePanel::install()
{
    if (!m_update)
        return;
    switch (ZQUpdatePanelModel::state(*m_update)) {
    case ZQUpdatePanelModel::State::NotDownloadable:
        // The panel closes with code 1 whether or not there is a link and whether or not it opens.
        if (const std::optional<QUrl> link = m_update->linkURL())
            if (const platform::Status opened = m_opener->openURL(*link); !opened.ok())
                presentError(opened.error());
        closeWithCode(CloseDone);
        return;
    case ZQUpdatePanelModel::State::Installed: {
        // closeWithCode() clears m_update, so this copy keeps the update for launch().
        const std::shared_ptr<ZQUpdateAppUpdate> update = m_update;
        closeWithCode(CloseDone);
        update->launch();
        return;
    }
    case ZQUpdatePanelModel::State::Downloaded:
        startInstalling();
        return;
    case ZQUpdatePanelModel::State::Downloadable: {
        // The handler captures the presenter and not the panel, so a failed download is still
        // reported after the panel has closed. A cancelled one passes no error and shows nothing.
        platform::AlertPresenter* alerts = m_alerts;
        // No progress handler is needed, because progress reaches the panel through observation.
        m_update->downloadWithProgress(nullptr, [alerts](const std::optional<platform::Error>& error) {
            if (error)
                alerts->beginSheetModal(platform::ErrorPresenter::alertForError(*error), nullptr, nullptr);
        });
        return;
    }
    case ZQUpdatePanelModel::State::Downloading:
        // Closing here does not cancel the download, which continues without the panel; if that is
        // not allowed, the click has no effect.
        if (m_allowsDownloadingInBackground)
            closeWithCode(CloseDone);
        return;
    case ZQUpdatePanelModel::State::Installing:
        return;
    }
}

void ZQUpdatePanel::startInstalling()
{
    // The reply may come long after this method has returned. The QPointer turns null if the panel
    // is deleted, while the shared pointer keeps the update alive.
    QPointer<ZQUpdatePanel> panel(this);
    const std::shared_ptr<ZQUpdateAppUpdate> update = m_update;
    m_termination->askToTerminate([panel, update](bool mayTerminate) {
        if (!mayTerminate) {
            ZQLog(5, "ZQUpdate: the application may not quit now; the update is not installed");
            return;
        }
        // Comparing updates also catches a panel that still exists but was closed or given another
        // update.
        if (!panel || panel->m_update != update)
            return; // the panel closed while the application was asked
        // Copied out so that the error handler can show an alert even if the panel is gone by
        // then.
        platform::AlertPresenter* alerts = panel->m_alerts;
        update->installWithErrorHandler([panel, alerts](const std::optional<platform::Error>& error) {
            if (error)
                alerts->beginSheetModal(platform::ErrorPresenter::alertForError(*error), nullptr, nullptr);
            // After a close m_update is null, so there is nothing left to refresh or close.
            if (!panel || !panel->m_update)
                return;
            panel->updateStatusField();
            panel->closeWithCode(CloseDismissed);
        });
        // Shows the installing state without waiting for a report, as only the download keys are
        // observed. If the error handler has already closed the panel, the missing update stops
        // the redraw.
        panel->updateStatusField();
    });
}

void ZQUpdatePanel::cancel()
{
    if (!m_update) {
        closeWithCode(CloseDismissed);
        return;
    }
    // A running download is stopped without a question; the alert below concerns the other states.
    if (m_update->isDownloading()) {
        m_update->cancelDownload();
        closeWithCode(CloseDismissed);
        return;
    }
    // When the model supplies an alert, the panel stays open behind it and closes once it is
    // answered, whichever button was chosen. The QPointer covers a panel deleted in the meantime.
    if (const std::optional<platform::Alert> alert =
            ZQUpdatePanelModel::dismissAlert(*m_host, *m_update, m_numberOfUpdatesAvailable)) {
        QPointer<ZQUpdatePanel> panel(this);
        m_alerts->beginSheetModal(*alert, nullptr, [panel](int) {
            if (panel)
                panel->closeWithCode(CloseDismissed);
        });
        return;
    }
    closeWithCode(CloseDismissed);
}

void ZQUpdatePanel::skip()
{
    if (m_update) {
        if (m_update->isDownloading())
            m_update->cancelDownload();
        // Must come before closeWithCode(), which drops the update.
        m_update->ignore();
    }
    closeWithCode(CloseDismissed);
}
