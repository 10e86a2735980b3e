#pragma once

#include "app/viewing/ViewingWindow.h"
#include "app/viewing/ViewingWindowModel.h"
#include "platform/core/Result.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/SavePanelPresenter.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QMenu;
class QWidget;
class TranscodingSession;

namespace platform {
class Player;
class PlayerView;
} // namespace platform

namespace Ui {
class ViewingWindowController;
}

// The window that plays a finished recording and lets the user save it (a transcoding export behind a
// progress sheet) or delete it. Until a save has completed, closing the window asks what to do with
// the recording.
//
// Threads: main thread only; the save's completion and the window-will-close handler run there.
class ViewingWindowController : public QObject, public ViewingWindow {
    Q_OBJECT
public:
    using Status = ViewingWindowModel::Status;

    // What shows sheets; tests answer in place of the user.
    struct Presenters {
        platform::AlertPresenter* alerts;
        platform::ErrorPresenter* errors;
        platform::SavePanelPresenter* savePanels;

        static Presenters standard()
        {
            return {&platform::AlertPresenter::standard(), &platform::ErrorPresenter::standard(),
                    &platform::SavePanelPresenter::standard()};
        }
    };

    explicit ViewingWindowController(Presenters presenters = Presenters::standard());
    ~ViewingWindowController() override;
    // Make a player's view, and a player, and let them go, so that the first window does not set up the
    // video widget and load the media framework's backends while the user waits for it to open. Two
    // calls, each for an event of its own.
    static void loadPlayerView();
    static void loadPlayer();

    QWidget* window() const override { return m_window.get(); }
    // Enabled while no save runs.
    QMenu* fileMenu() const override { return m_fileMenu; }
    platform::PlayerView* playerView() const;
    platform::Player* player() const { return m_player.get(); }

    void configure(const QUrl& movieURL, const SessionConfiguration& configuration) override;

    Status status() const { return m_model.status(); }
    bool isSaving() const override { return m_model.isSaving(); }
    QUrl movieURL() const { return m_model.movieURL(); }
    std::optional<SessionConfiguration> configuration() const { return m_model.configuration(); }
    std::shared_ptr<TranscodingSession> transcodingSession() const { return m_transcodingSession; }

    void setWindowWillCloseHandler(std::function<void(ViewingWindow&)> handler) override
    {
        m_windowWillClose = std::move(handler);
    }
    void destroyLater() override { deleteLater(); }

    bool windowShouldClose();
    // Closes the window, asking about an unsaved recording first; it closes once that was saved or
    // deleted, and not after Cancel, a cancelled save panel or a failed save.
    void requestClose(std::function<void(bool closed)> completion) override;
    void windowWillStartLiveResize();

public slots:
    void saveRecording();
    void deleteRecording();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose();
    void updateWindowSizeForMovie();
    bool applyWindowSizing(const QSize& movieSize);
    int menuBarHeight() const;
    void updateFileMenu();
    void playerDidFail(const QString& reason);
    void startSaving(const QUrl& destination);
    void transcodingSessionMade(const platform::Result<std::shared_ptr<TranscodingSession>>& made);
    void savingDidFinish();
    void confirmCloseUnsaved();
    void showMovieInTitle(bool edited);
    void answerCloseRequest(bool closed);

    Presenters m_presenters;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Ui::ViewingWindowController> m_ui;
    std::unique_ptr<platform::Player> m_player;
    QMenu* m_fileMenu; // the window's child
    ViewingWindowModel m_model;
    std::shared_ptr<TranscodingSession> m_transcodingSession;
    std::function<void(ViewingWindow&)> m_windowWillClose;
    bool m_closing = false;
    std::function<void(bool)> m_closeRequest;
};
