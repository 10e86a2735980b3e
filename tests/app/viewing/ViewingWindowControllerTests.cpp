/*
 * Exercises the window that shows a finished recording: its size, its File menu, and what closing,
 * saving and deleting do to the files. The fixture builds a controller over fake alerts, error
 * sheets and save panels, which list what was shown and let the test give the user's answer. A
 * save goes from the panel to a worker that reads the source, then to an export session with a
 * progress sheet, or to an error sheet. Tests therefore wait for the session or the error, then
 * for the export's end, before they look at the disk.
 */
#include "app/viewing/TranscodingSession.h"
#include "app/viewing/ViewingWindowController.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/AssetExportSession.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestMovie.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace apptest;
using namespace platform;
using WindowStatus = ViewingWindowController::Status;

namespace {

// While it lives, this process cannot make a file longer than `bytes`: a write past that fails, as on a
// full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, since by default a write past the limit ends
    // the process. When it is ignored, the write returns an error instead.
    explicit FileSizeLimit(rlim_t bytes)
        : m_previousSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Copying the old limits keeps the hard one as it was. Lowering just the soft limit lets
        // the destructor raise it again without special rights.
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the old signal handling returns, so a write between the two steps
    // cannot raise the signal.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    // A copy would put the old limit back when it died, while the first object still counted on
    // the lower one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousSignal)(int);
};

// The controller works with pointers to the fakes. They are declared before it, so they are
// destroyed after it.
class ViewingWindowControllerTest : public SaveFolderTest {
protected:
    // A window on a fresh recording of that length.
    void open(double seconds = 1, QSize size = {320, 240},
              SessionConfiguration::OutputChoice output = SessionConfiguration::OutputChoice::standard)
    {
        ASSERT_TRUE(qmotest::makeTestMovie(recording(), size, seconds, {1, 2}));
        SessionConfiguration configuration;
        configuration.output = output;
        configuration.resolution = SessionConfiguration::VideoResolution::hd720;
        controller = std::make_unique<ViewingWindowController>(
            ViewingWindowController::Presenters{&alerts, &errors, &savePanels});
        controller->setWindowWillCloseHandler([this](ViewingWindow&) { ++closed; });
        controller->configure(QUrl::fromLocalFile(recording()), configuration);
        controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }

    // Save… and the user's choice in the panel.
    void saveTo(const QString& destination)
    {
        // A test may have shown panels already, so the check is for one more than before rather
        // than for a total.
        const auto panels = savePanels.shown.size();
        controller->saveRecording();
        ASSERT_EQ(savePanels.shown.size(), panels + 1);
        answerSavePanel(destination);
    }

    // The source is read on a worker before the export exists, or the error sheet comes.
    void answerSavePanel(const QString& destination)
    {
        // Either outcome ends the wait: a session exists, or there is one error more than before.
        // When the source is chosen as destination, errors go from 0 to 1 and no session appears.
        const auto errorsBefore = errors.shown.size();
        savePanels.answer(ModalResponse::OK, QUrl::fromLocalFile(destination));
        ASSERT_TRUE(waitUntil(
            [&] { return controller->transcodingSession() || errors.shown.size() > errorsBefore; }));
    }

    // True once the export has left Waiting and Exporting and its sheet is hidden, false when the
    // wait runs out. Completed, failed and cancelled saves all count as ended, so the caller
    // checks which it was.
    bool saveEnded()
    {
        return waitUntil([&] {
            // Asked for again on each poll; having no session counts as not ended.
            const auto session = controller->transcodingSession();
            if (!session)
                return false;
            const auto status = session->exportSession()->status();
            return status != AssetExportSession::Status::Waiting &&
                   status != AssetExportSession::Status::Exporting && !session->panel()->isVisible();
        });
    }

    FakeAlerts alerts;
    FakeErrors errors;
    FakeSavePanels savePanels;
    std::unique_ptr<ViewingWindowController> controller;
    int closed = 0;
};

// Asks twice: Cancel leaves window and file alone, Delete removes both. A refused close shows as
// close() returning false, and the answer to the alert then decides what happens.
TEST_F(ViewingWindowControllerTest, ClosingAnUnsavedRecordingAsksAndDeleteRemovesIt)
{
    open();
    EXPECT_TRUE(controller->window()->isWindowModified());
    EXPECT_EQ(controller->window()->windowFilePath(), recording());

    EXPECT_FALSE(controller->window()->close());
    ASSERT_EQ(alerts.shown.size(), 1);
    // This refers into the fake's list, so it is read before the second close, which may add to
    // that list.
    const Alert& alert = alerts.shown.first();
    EXPECT_EQ(alert.messageText(), "Do you want to keep this new recording?");
    ASSERT_EQ(alert.buttons().size(), 3);
    // The order matters because answers go by position: first is Save, second Cancel, third
    // Delete.
    EXPECT_EQ(alert.buttons()[0].title, "Save");
    EXPECT_EQ(alert.buttons()[1].title, "Cancel");
    EXPECT_EQ(alert.buttons()[2].title, "Delete");
    EXPECT_EQ(alert.buttons()[2].keyEquivalent, QKeySequence(Qt::CTRL | Qt::Key_Backspace));

    alerts.answer(ModalResponse::AlertSecondButton); // Cancel
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(QFile::exists(recording()));

    EXPECT_FALSE(controller->window()->close());
    alerts.answer(ModalResponse::AlertThirdButton); // Delete
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(QFile::exists(recording()));
    // A recording that was never saved is deleted outright, unlike a saved movie, which is moved
    // to the trash.
    EXPECT_TRUE(QDir(path("data/Trash/files")).isEmpty());
    EXPECT_EQ(closed, 0); // told later, never inside the close
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
}

// Choosing Save does not commit to closing. With the panel cancelled, the window, the status and
// the file are as they were before the close, and no session has been made.
TEST_F(ViewingWindowControllerTest, SaveInTheCloseSheetThenACancelledPanelKeepsTheWindow)
{
    open();
    EXPECT_FALSE(controller->window()->close());
    alerts.answer(ModalResponse::AlertFirstButton); // Save
    ASSERT_EQ(savePanels.shown.size(), 1);
    EXPECT_EQ(savePanels.shown.first().allowedFileExtension(), "mp4");
    savePanels.answer(ModalResponse::Cancel, QUrl());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->status(), WindowStatus::needsFinalized);
    EXPECT_FALSE(controller->transcodingSession());
    EXPECT_TRUE(QFile::exists(recording()));
}

// The extension follows the configured output, not the source: the recording is a .mov file here
// and in the standard case, which offers mp4.
TEST_F(ViewingWindowControllerTest, ProResRecordingOffersOnlyMov)
{
    open(1, {320, 240}, SessionConfiguration::OutputChoice::proRes);
    controller->saveRecording();
    ASSERT_EQ(savePanels.shown.size(), 1);
    EXPECT_EQ(savePanels.shown.first().allowedFileExtension(), "mov");
}

// A 1280x720 movie gets a 960x540 window, three quarters of its size, that can shrink to 640x360,
// half of it. Both keep the movie's proportions.
TEST_F(ViewingWindowControllerTest, WindowFollowsTheMovieSize)
{
    open(1, {1280, 720});
    // The player learns the size by reading the movie, which takes a while after the window opens.
    ASSERT_TRUE(waitUntil([&] { return controller->player()->presentationSize() == QSize(1280, 720); }));
    EXPECT_EQ(controller->window()->size(), QSize(960, 540));
    EXPECT_EQ(controller->window()->minimumSize(), QSize(640, 360));
}

// The window opens at the size it keeps: the movie's, known before any player has read it.
TEST_F(ViewingWindowControllerTest, OpensAtTheMoviesSize)
{
    // The movie's size, then the window size and minimum size expected for it.
    struct Case {
        QSize movie, window, minimum;
    };
    // The 640x480 movie opens at its full size, which is also its minimum; the larger one opens
    // scaled down.
    for (const Case& c :
         {Case{{640, 480}, {640, 480}, {640, 480}}, Case{{1280, 720}, {960, 540}, {640, 360}}}) {
        // Adds the movie's width to any failure in this round.
        SCOPED_TRACE(c.movie.width());
        ASSERT_TRUE(qmotest::makeTestMovie(recording(), c.movie, 1, {1}));
        ViewingWindowController viewing(ViewingWindowController::Presenters{&alerts, &errors, &savePanels});
        viewing.configure(QUrl::fromLocalFile(recording()), SessionConfiguration());
        // Measured before the window is shown and again once it is exposed, so a jump in size on
        // opening would be caught.
        EXPECT_EQ(viewing.window()->size(), c.window);
        EXPECT_EQ(viewing.window()->minimumSize(), c.minimum);
        viewing.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewing.window()));
        EXPECT_EQ(viewing.window()->size(), c.window);
    }
    // Sound alone: the window keeps its minimum width.
    const QString sound = path("Sound.mov");
    // Makes one second of sine tone without a picture. The ffmpeg program must be on the path: if
    // it cannot be started the result is not 0 and the test stops here.
    ASSERT_EQ(QProcess::execute("ffmpeg",
                                {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound}),
              0);
    ViewingWindowController viewing(ViewingWindowController::Presenters{&alerts, &errors, &savePanels});
    viewing.configure(QUrl::fromLocalFile(sound), SessionConfiguration());
    EXPECT_EQ(viewing.window()->width(), viewing.window()->minimumWidth());
    EXPECT_TRUE(errors.shown.isEmpty());
}

// Sets up its controller by hand, because open() would write a playable movie over the bad bytes.
TEST_F(ViewingWindowControllerTest, AMovieThePlayerCannotPlayIsAnErrorSheet)
{
    writeFile(recording(), QByteArray(4096, 'x'));
    controller = std::make_unique<ViewingWindowController>(
        ViewingWindowController::Presenters{&alerts, &errors, &savePanels});
    controller->configure(QUrl::fromLocalFile(recording()), SessionConfiguration());
    controller->window()->show();
    ASSERT_TRUE(waitUntil([&] { return !errors.shown.isEmpty(); }));
    // The wait ends at the first error, and a single sheet is expected for the one bad file.
    EXPECT_EQ(errors.shown.size(), 1);
    EXPECT_EQ(errors.shown.first().code(), AssetErrors::CannotOpen);
    EXPECT_EQ(errors.shown.first().localizedDescription(),
              "The movie \u201cRecording.mov\u201d cannot be opened.");
    EXPECT_FALSE(errors.shown.first().localizedFailureReason().isEmpty()); // the player's own reason
}

// Through the window's File menu, as the user finds it; the progress sheet names the user's file.
TEST_F(ViewingWindowControllerTest, TheFileMenuSavesAndDeletesAndIsRefusedWhileASaveRuns)
{
    // Twenty seconds at 1280x720 keep the export running while the menu is examined.
    open(20, {1280, 720});
    QMenu* file = controller->fileMenu();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title(), "File");
    QList<QAction*> items = file->actions();
    // Drops the separators from this copy of the list, so the positions below count real items and
    // the menu itself is untouched.
    items.removeIf([](const QAction* item) { return item->isSeparator(); });
    ASSERT_EQ(items.size(), 3);
    QAction* save = items[0];
    QAction* remove = items[1];
    QAction* close = items[2];
    EXPECT_EQ(close->text(), "Close");
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    close->trigger(); // asks first, as the window's own close does
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText(), "Do you want to keep this new recording?");
    alerts.answer(ModalResponse::AlertSecondButton); // Cancel
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(save->text(), "Save\u2026");
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    // Emitting aboutToShow stands for the user opening the menu; the enabled states are read after
    // it, here and below.
    emit file->aboutToShow();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    save->trigger();
    ASSERT_EQ(savePanels.shown.size(), 1);
    // Triggering Save has already brought up the panel, so it is answered directly. Calling
    // saveTo() would ask for a second save.
    answerSavePanel(path("Movie.mp4"));
    const auto session = controller->transcodingSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->panel()->detailsField()->text(), "Saving to Movie.mp4");
    emit file->aboutToShow();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // The running export still reads the recording, so the file must survive this.
    remove->trigger();
    EXPECT_TRUE(QFile::exists(recording()));

    session->panel()->cancelButton()->click();
    ASSERT_TRUE(saveEnded());
    // The end of the export does not promise that the menu is ready at that instant, so the menu
    // is refreshed on each poll until both items are enabled.
    ASSERT_TRUE(waitUntil([&] {
        emit file->aboutToShow();
        return save->isEnabled() && remove->isEnabled();
    }));
    // After a cancelled save the recording is still the window's file, so Delete removes it and
    // closes the window.
    remove->trigger();
    EXPECT_FALSE(QFile::exists(recording()));
    EXPECT_FALSE(controller->window()->isVisible());
}

// The application gives every window a menu bar; the movie keeps its size below it.
TEST_F(ViewingWindowControllerTest, AMenuBarLeavesTheMovieItsSize)
{
    // Does not use open(), because the menu bar has to be in the layout before configure() sizes
    // the window.
    ASSERT_TRUE(qmotest::makeTestMovie(recording(), {1280, 720}, 1, {1, 2}));
    controller = std::make_unique<ViewingWindowController>(
        ViewingWindowController::Presenters{&alerts, &errors, &savePanels});
    auto* menuBar = new QMenuBar(controller->window()); // owned by the window
    menuBar->addMenu(QStringLiteral("Quillmote Orvanta"));
    controller->window()->layout()->setMenuBar(menuBar);
    controller->configure(QUrl::fromLocalFile(recording()), SessionConfiguration());
    controller->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    ASSERT_TRUE(waitUntil([&] { return controller->player()->presentationSize() == QSize(1280, 720); }));
    // Carries out any layout still pending, so the sizes read next are current.
    controller->window()->layout()->activate();
    EXPECT_GT(menuBar->height(), 0);
    // The view is measured and not the window, which must have room for the bar as well.
    EXPECT_EQ(controller->playerView()->size(), QSize(960, 540));
}

// Follows one file through its life: the export takes the place of an older file, the window moves
// over to it, and a delete then puts it in the trash.
TEST_F(ViewingWindowControllerTest, CompletedSaveReplacesTheOlderFileAndItsDeleteGoesToTheTrash)
{
    open();
    // These five bytes are no movie, so a successful probe later shows that the export really
    // replaced them.
    writeFile(path("Saved.mp4"), "older");
    saveTo(path("Saved.mp4"));
    ASSERT_TRUE(saveEnded());
    // On failure the message carries the reason from the first error sheet, if there was one.
    ASSERT_EQ(controller->status(), WindowStatus::isFinalized)
        << (errors.shown.isEmpty() ? "" : qPrintable(errors.shown.first().localizedFailureReason()));
    EXPECT_TRUE(errors.shown.isEmpty());
    const qmotest::ProbedMovie saved = qmotest::probeMovie(path("Saved.mp4"));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.ofType("audio").size(), 2u);
    EXPECT_FALSE(QFile::exists(recording()));
    // With the recording gone too, this also shows that the export left no working file in the
    // folder.
    EXPECT_EQ(filesInFolder(), QStringList{"Saved.mp4"});
    EXPECT_EQ(controller->movieURL(), QUrl::fromLocalFile(path("Saved.mp4")));
    EXPECT_EQ(controller->window()->windowFilePath(), path("Saved.mp4"));
    EXPECT_FALSE(controller->window()->isWindowModified());

    controller->deleteRecording();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(QFile::exists(path("Saved.mp4")));
    EXPECT_TRUE(QFile::exists(path("data/Trash/files/Saved.mp4")));
    EXPECT_TRUE(alerts.shown.isEmpty()); // a saved window closes without asking
}

// Limits files to 4096 bytes to make the export fail while writing. The older file must keep its
// contents and the recording must remain, so that the user can try again.
TEST_F(ViewingWindowControllerTest, FailedSaveKeepsTheOlderFileAndShowsTheError)
{
    open();
    const QString destination = path("Saved.mp4");
    writeFile(destination, "older");
    {
        // The block spans the whole save. The limit holds for the entire process, so it is lifted
        // as soon as the export has ended.
        const FileSizeLimit fullDisk(4096);
        saveTo(destination);
        ASSERT_TRUE(saveEnded());
    }
    // The session can still be read after a failure, which is where the outcome is checked.
    EXPECT_EQ(controller->transcodingSession()->exportSession()->status(),
              AssetExportSession::Status::Failed);
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_EQ(errors.shown.first().domain(), AssetErrorDomain);
    EXPECT_EQ(errors.shown.first().localizedDescription(),
              "The movie \u201cSaved.mp4\u201d could not be written.");
    EXPECT_EQ(readFile(destination), "older");
    EXPECT_TRUE(QFile::exists(recording()));
    EXPECT_EQ(filesInFolder().size(), 2); // the recording and the older file, nothing left over
    EXPECT_EQ(controller->status(), WindowStatus::needsFinalized);
}

// Tries a second save, a delete and a close while an export runs, then cancels it. Each attempt
// must leave the export, the files and the open window alone.
TEST_F(ViewingWindowControllerTest, CancelledSaveKeepsTheOlderFileSilentlyAndRefusesASecondSaveMeanwhile)
{
    open(20, {1280, 720});
    writeFile(path("Saved.mp4"), "older");
    saveTo(path("Saved.mp4"));
    const auto session = controller->transcodingSession();
    ASSERT_TRUE(session);
    // Progress above zero shows that the export is under way, so the attempts below really meet a
    // running save.
    ASSERT_TRUE(waitUntil([&] { return session->exportSession()->progress() > 0; }));

    controller->saveRecording();
    EXPECT_EQ(savePanels.shown.size(), 1); // no second save
    controller->deleteRecording();
    EXPECT_TRUE(QFile::exists(recording())); // nor a delete under the running export
    EXPECT_FALSE(controller->window()->close());
    EXPECT_TRUE(alerts.shown.isEmpty()); // the progress sheet is up: nothing else is asked

    session->panel()->cancelButton()->click();
    ASSERT_TRUE(saveEnded());
    EXPECT_EQ(session->exportSession()->status(), AssetExportSession::Status::Cancelled);
    // A cancel is the user's own choice, so unlike a failure it brings no error sheet.
    EXPECT_TRUE(errors.shown.isEmpty());
    EXPECT_EQ(readFile(path("Saved.mp4")), "older");
    EXPECT_EQ(filesInFolder(), (QStringList{"Recording.mov", "Saved.mp4"}));
    EXPECT_EQ(controller->status(), WindowStatus::needsFinalized);
}

// Saving over the source would destroy what is being read. The refusal comes before a session
// exists, and comparing the bytes shows that the file was not even rewritten.
TEST_F(ViewingWindowControllerTest, TheSourceAsDestinationIsRefusedWithAnErrorSheet)
{
    open();
    const QByteArray before = readFile(recording());
    saveTo(recording());
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_FALSE(controller->transcodingSession());
    EXPECT_EQ(readFile(recording()), before);
    EXPECT_EQ(controller->status(), WindowStatus::needsFinalized);
}

// The file is good when the window opens and is spoiled afterwards, so the failure belongs to the
// save and not to opening the movie.
TEST_F(ViewingWindowControllerTest, NoExportSessionForAnUnreadableSourceShowsAnErrorAndTouchesNothing)
{
    open();
    writeFile(recording(), QByteArray(4096, 'x')); // the recording went bad on disk
    writeFile(path("Saved.mp4"), "older");
    // The wait in here ends through the error count, since no session will appear.
    saveTo(path("Saved.mp4"));
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_EQ(errors.shown.first().code(), AssetErrors::CannotOpen);
    EXPECT_FALSE(controller->transcodingSession());
    EXPECT_EQ(readFile(path("Saved.mp4")), "older");
    EXPECT_EQ(filesInFolder(), (QStringList{"Recording.mov", "Saved.mp4"}));
    // The failed save is over: another may be tried.
    controller->saveRecording();
    // The second panel shows that the failed attempt no longer blocks saving, in contrast to a
    // save that is still running.
    EXPECT_EQ(savePanels.shown.size(), 2);
}

} // namespace
