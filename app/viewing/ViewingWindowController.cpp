/*
 * Runs one window that plays a movie and lets the user save or delete it. The constructor builds
 * the window and its File menu, and configure() gives it the movie, the player and a first size. A
 * save goes from saveRecording() through startSaving() and transcodingSessionMade() to
 * savingDidFinish(), with the model's save opened by beginSave() and ended by finishSave(). A
 * Close event passes through eventFilter(), which asks windowShouldClose() unless m_closing is
 * set. The completion given to requestClose() waits in m_closeRequest until answerCloseRequest()
 * calls it with the outcome.
 */
#include "app/viewing/ViewingWindowController.h"

#include "app/KeepRecordingAlert.h"
#include "app/viewing/TranscodingSession.h"
#include "app/viewing/ViewingLogging.h"
#include "platform/core/Localization.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/UrlAsset.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "platform/ui/SavePanelPresenter.h"
#include "ui_ViewingWindowController.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QPointer>

using namespace platform;

namespace {

// The size of the movie's first video track, read from the file before any player has; empty for a
// movie without video or one that cannot be read (the player reports that). The container's index
// tells it at once; other files are read whole.
QSize movieVideoSize(const QUrl& movieURL)
{
    // A recording's own index answers in a few milliseconds; other movies are read whole.
    const auto contents = UrlAsset(movieURL).load();
    if (!contents) {
        qCInfo(lcViewing) << "The size of" << movieURL
                          << "is not known before playing:" << contents.error().localizedFailureReason();
        return {};
    }
    const auto tracks = contents.value().tracksWithMediaType(MediaType::Video);
    return tracks.isEmpty() ? QSize() : tracks.first().naturalSize;
}

} // namespace

ViewingWindowController::ViewingWindowController(Presenters presenters)
    : m_presenters(presenters)
    , m_window(std::make_unique<QWidget>())
    , m_ui(std::make_unique<Ui::ViewingWindowController>())
{
    m_ui->setupUi(m_window.get());
    // The window is a plain QWidget with no closeEvent() of its own here, so this object sees its
    // Close events as an event filter.
    m_window->installEventFilter(this);
    m_ui->actionSave->setText(localized("Save\u2026"));
    m_ui->actionDelete->setText(localized("Delete"));
    m_ui->actionClose->setText(localized("Close"));
    m_fileMenu = new QMenu(localized("File"), m_window.get());
    m_fileMenu->addAction(m_ui->actionSave);
    m_fileMenu->addAction(m_ui->actionDelete);
    m_fileMenu->addSeparator();
    // The keyboard's way to the close question (no window manager offers one everywhere).
    m_fileMenu->addAction(m_ui->actionClose);
    // The actions' state is worked out afresh whenever the menu opens, besides the direct calls to
    // updateFileMenu().
    connect(m_fileMenu, &QMenu::aboutToShow, this, &ViewingWindowController::updateFileMenu);
    connect(m_ui->actionSave, &QAction::triggered, this, &ViewingWindowController::saveRecording);
    connect(m_ui->actionDelete, &QAction::triggered, this, &ViewingWindowController::deleteRecording);
    connect(m_ui->actionClose, &QAction::triggered, m_window.get(), &QWidget::close);
}

ViewingWindowController::~ViewingWindowController()
{
    // The members, the window among them, are destroyed after this body. With the filter still
    // installed, an event sent to the dying widget could enter eventFilter() when members such as
    // m_player are already gone.
    m_window->removeEventFilter(this);
}

void ViewingWindowController::loadPlayerView()
{
    const PlayerView view;
}

void ViewingWindowController::loadPlayer()
{
    const Player player{QUrl()};
}

PlayerView* ViewingWindowController::playerView() const
{
    return m_ui->playerView;
}

void ViewingWindowController::configure(const QUrl& movieURL, const SessionConfiguration& configuration)
{
    // The model comes first: the title and the menu state set below are read from it.
    m_model.configure(movieURL, configuration);
    m_player = std::make_unique<Player>(movieURL);
    m_ui->playerView->setPlayer(m_player.get());
    // The player tells the size once it has read the movie, too late for the window's first showing.
    connect(m_player.get(), &Player::presentationSizeChanged, this,
            &ViewingWindowController::updateWindowSizeForMovie);
    connect(m_player.get(), &Player::failed, this, &ViewingWindowController::playerDidFail);
    // Without a known size the window takes its minimum width and keeps its height;
    // presentationSizeChanged can still size it later.
    if (!applyWindowSizing(movieVideoSize(movieURL)))
        m_window->resize(m_window->minimumWidth(), m_window->height());
    showMovieInTitle(true);
    updateFileMenu();
}

// A movie that cannot be played changes no state here: the window stays open and the recording can
// still be saved or deleted.
void ViewingWindowController::playerDidFail(const QString& reason)
{
    qCWarning(lcViewing) << "Cannot play" << m_model.movieURL() << ":" << reason;
    m_presenters.errors->presentError(AssetErrors::cannotOpen(m_model.movieURL(), reason), m_window.get());
}

// Close is left alone: windowShouldClose() turns it down while a save runs.
void ViewingWindowController::updateFileMenu()
{
    const bool idle = !m_model.isSaving();
    m_ui->actionSave->setEnabled(idle);
    m_ui->actionDelete->setEnabled(idle);
}

void ViewingWindowController::showMovieInTitle(bool edited)
{
    // Qt derives the title from the file path only while no title is set, so the title is emptied
    // first.
    m_window->setWindowTitle(QString());
    m_window->setWindowFilePath(m_model.movieURL().toLocalFile());
    m_window->setWindowModified(edited);
}

void ViewingWindowController::updateWindowSizeForMovie()
{
    // There is no player before configure(), and windowWillStartLiveResize() can be called by
    // then.
    if (m_player)
        applyWindowSizing(m_player->presentationSize());
}

// Gives false and leaves the window as it was when the size yields no sizing; configure() then
// falls back to the minimum width.
bool ViewingWindowController::applyWindowSizing(const QSize& movieSize)
{
    const auto sizing = ViewingWindowModel::windowSizing(movieSize);
    if (!sizing)
        return false;
    sizing->applyTo(*m_window, menuBarHeight());
    return true;
}

// The movie's content sits below the window's menu bar, when it has one.
int ViewingWindowController::menuBarHeight() const
{
    QLayout* layout = m_window->layout();
    if (!layout || !layout->menuBar())
        return 0;
    // Carries out a pending layout now, so that the geometry read below is the current one.
    layout->activate();
    // The menu bar has its real height once on screen; before that its hint is the best guess.
    const QWidget* menuBar = layout->menuBar();
    return menuBar->geometry().height() > 0 ? menuBar->geometry().height() : menuBar->sizeHint().height();
}

void ViewingWindowController::windowWillStartLiveResize()
{
    updateWindowSizeForMovie();
}

void ViewingWindowController::saveRecording()
{
    // A waiting close request is not answered here: the save that is running answers it when it
    // ends.
    if (m_model.isSaving()) {
        qCInfo(lcViewing) << "A save was asked for while one runs; it is refused";
        return;
    }
    SavePanel panel;
    panel.setAllowedFileExtension(m_model.allowedFileExtension());
    // Only the last suffix is dropped: "take.one.mov" is offered as "take.one".
    panel.setNameFieldStringValue(QFileInfo(m_model.movieURL().toLocalFile()).completeBaseName());
    m_presenters.savePanels->beginSheetModal(panel, m_window.get(),
                                             [self = QPointer(this)](int response, const QUrl& url) {
                                                 // The answer can come after this controller was
                                                 // destroyed; the QPointer is null by then.
                                                 if (!self)
                                                     return;
                                                 // OK without a URL counts as a cancelled panel. Both
                                                 // end a close request with false, as the recording
                                                 // is still unsaved.
                                                 if (response == ModalResponse::OK && !url.isEmpty())
                                                     self->startSaving(url);
                                                 else
                                                     self->answerCloseRequest(false);
                                             });
}

void ViewingWindowController::startSaving(const QUrl& destination)
{
    // From here until finishSave() the model counts as saving. The session is given the partial
    // file to write to; of the destination it gets only the file name.
    const Result<QUrl> partial = m_model.beginSave(destination);
    if (!partial) {
        m_presenters.errors->presentError(partial.error(), m_window.get());
        answerCloseRequest(false);
        return;
    }
    updateFileMenu();
    // The source is read on a worker: the window goes on drawing and the save is under way meanwhile.
    TranscodingSession::createAsynchronously(
        m_model.configuration().value_or(SessionConfiguration{}), m_model.movieURL(), partial.value(),
        m_window.get(), destination.fileName(),
        [self = QPointer(this)](const Result<std::shared_ptr<TranscodingSession>>& made) {
            if (self)
                self->transcodingSessionMade(made);
        });
}

void ViewingWindowController::transcodingSessionMade(const Result<std::shared_ptr<TranscodingSession>>& made)
{
    if (!made) {
        // The save was opened in beginSave(), so it has to be ended here too. Otherwise isSaving()
        // would stay true, and Save, Delete and closing would be refused from then on.
        const auto error = m_model.finishSave(ViewingWindowModel::SaveResult::failed, made.error());
        m_presenters.errors->presentError(error.value_or(made.error()), m_window.get());
        answerCloseRequest(false);
        return;
    }
    // Held as a member so that savingDidFinish() can read the outcome from it; the next save
    // replaces it.
    m_transcodingSession = made.value();
    updateFileMenu();
    m_transcodingSession->run([self = QPointer(this)] {
        if (self)
            self->savingDidFinish();
    });
}

void ViewingWindowController::savingDidFinish()
{
    using ExportStatus = AssetExportSession::Status;
    // A missing session or export session is taken as a failure without an error, which ends the
    // save without an error sheet.
    const auto exporting = m_transcodingSession ? m_transcodingSession->exportSession() : nullptr;
    const ExportStatus status = exporting ? exporting->status() : ExportStatus::Failed;
    const auto result = status == ExportStatus::Completed   ? ViewingWindowModel::SaveResult::completed
                        : status == ExportStatus::Cancelled ? ViewingWindowModel::SaveResult::cancelled
                                                            : ViewingWindowModel::SaveResult::failed;
    // This comes before the steps below because it ends the model's save, without which close()
    // would be refused. It can return an error even for a completed export, when the file cannot
    // be put in place, so the error is tested before the result.
    const auto error = m_model.finishSave(result, exporting ? exporting->error() : std::nullopt);
    updateFileMenu();
    if (error) {
        m_presenters.errors->presentError(*error, m_window.get());
        answerCloseRequest(false);
        return;
    }
    // Reached after a cancelled save, or a failed one that has no error to show; a waiting close
    // request still gets its answer.
    if (result != ViewingWindowModel::SaveResult::completed) {
        answerCloseRequest(false);
        return;
    }
    // finishSave() has made the destination the model's movie, so the title now names the saved
    // file and loses its modified mark.
    showMovieInTitle(false);
    // Without a request the window stays open on the saved file, also when the save was chosen in
    // the sheet that an ordinary close brought up.
    if (m_closeRequest)
        m_window->close(); // saved: the window that was asked to close now may
}

void ViewingWindowController::deleteRecording()
{
    if (m_model.isSaving()) {
        qCInfo(lcViewing) << "Delete was asked for while the recording is being saved; it is refused";
        return;
    }
    // A failure has been logged; the window closes all the same.
    (void)m_model.deleteMovie();
    // Deleting does not change the model's status, so without this flag the close would ask
    // whether to keep a recording that was just removed.
    m_closing = true;
    m_window->close();
}

// False means "not now": either a save is running, or the question was put up and its answer will
// close the window later.
bool ViewingWindowController::windowShouldClose()
{
    // A save under way, also of a copy, would be cut off with its unfinished file left behind: a
    // close asked for meanwhile waits for its end.
    if (m_model.isSaving())
        return false;
    // A recording that has been saved closes without a question.
    if (m_model.shouldClose())
        return true;
    confirmCloseUnsaved();
    return false;
}

void ViewingWindowController::confirmCloseUnsaved()
{
    const Alert alert = KeepRecordingAlert::make(localized("Do you want to keep this new recording?"));
    m_presenters.alerts->beginSheetModal(alert, m_window.get(), [self = QPointer(this)](int returnCode) {
        if (!self)
            return;
        // Only Cancel answers the close request here. The other two hand it on: Save to the panel
        // and the export, Remove to the close that follows the deletion.
        switch (KeepRecordingAlert::answer(returnCode)) {
        case KeepRecordingAlert::Answer::save:
            return self->saveRecording();
        case KeepRecordingAlert::Answer::remove:
            return self->deleteRecording();
        case KeepRecordingAlert::Answer::cancel:
            return self->answerCloseRequest(false);
        }
    });
}

void ViewingWindowController::requestClose(std::function<void(bool closed)> completion)
{
    // Stored before close(), which can answer at once: for a saved recording the completion runs
    // before this method returns.
    m_closeRequest = std::move(completion);
    m_window->close();
}

void ViewingWindowController::answerCloseRequest(bool closed)
{
    // The member is emptied before the call, so a request is answered once, and a completion that
    // makes a new request does not have it wiped.
    if (auto completion = std::exchange(m_closeRequest, nullptr))
        completion(closed);
}

void ViewingWindowController::windowWillClose()
{
    if (m_player)
        m_player->pause();
    answerCloseRequest(true);
    // Queued, so the handler runs after the Close event has been dealt with and may then let go of
    // this controller. With this object as the context, the call is dropped if it is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_windowWillClose)
                m_windowWillClose(*this);
        },
        Qt::QueuedConnection);
}

bool ViewingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get() || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // The flag is used up by this one event, so a later close asks again. While it is set,
    // windowShouldClose() is not called and no sheet appears.
    if (!std::exchange(m_closing, false) && !windowShouldClose()) {
        // Ignoring the event keeps the window open, and returning true keeps the event from the
        // widget, which could accept it again.
        event->ignore();
        return true;
    }
    // Runs before the widget handles the event; returning false then lets Qt go on to close the
    // window.
    windowWillClose();
    return false;
}
