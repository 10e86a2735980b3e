/*
 * Drives the real pane with simulated keys and clicks and checks that its widgets and metadata()
 * agree. Each test builds a ShownPane, which puts the pane in an active dialog and supplies its
 * clock, then reaches the widgets through ui(). Focus changes, movie loading and seeking may
 * finish later than the call that starts them, so the tests wait on a condition before relying on
 * them. The poster is tested both with a real player on a generated movie and with none.
 */
#include "export/window/ExportInfoViewController.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TestMovie.h"
#include "ui_ExportInfoViewController.h"

#include <QDialog>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using platform::CheckBox;
using platform::MediaTime;

namespace {

const QDateTime firstNow(QDate(2026, 3, 4), QTime(10, 20, 30));

// The pane in a dialog with a default button, on show and active, as the export window shows it.
struct ShownPane {
    QDateTime now = firstNow;
    // The pane's clock reads the member above through this, so a test changes the pane's time by
    // assigning to now. The struct must stay where it was built.
    ExportInfoViewController pane{[this] { return now; }};
    QDialog window;
    QPushButton* defaultButton = new QPushButton("Next", &window);

    ShownPane()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane.view());
        layout->addWidget(defaultButton);
        // In a QDialog, a Return key that no child accepts clicks the default button, which is
        // what the Return test guards against.
        defaultButton->setDefault(true);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. EXPECT is used because ASSERT returns from its
        // function and cannot stand in a constructor, so a failure here is recorded and the test
        // goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    Ui::ExportInfoViewController& ui() { return *pane.ui(); }
};

bool isOn(const CheckBox& box)
{
    return box.state() == CheckBox::State::On;
}

} // namespace

TEST(ExportInfoViewController, StartsWithEveryItemOffAndTheDateNow)
{
    ShownPane shown;
    auto& ui = shown.ui();
    for (CheckBox* box :
         {ui.posterButton, ui.descriptionButton, ui.tagsButton, ui.authorButton, ui.creationDateButton})
        EXPECT_FALSE(isOn(*box)) << box->objectName().toStdString();
    for (QLineEdit* field : {ui.descriptionField, ui.tagsField, ui.authorField})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(ui.creationDatePicker->dateTime(), firstNow);
    // A widget counts as visible only when its ancestors are shown too. The dialog is on show, so
    // this result speaks for the label itself.
    EXPECT_FALSE(ui.posterTimestampField->isVisible());
    ExportMetadata onlyName;
    // The name is expected even from an empty title field, unlike the other items, which stay
    // unset while off.
    onlyName.name = QString();
    EXPECT_EQ(shown.pane.metadata(), onlyName);
}

TEST(ExportInfoViewController, TypingTurnsTheCheckboxOnAndTurningItOffEmptiesTheField)
{
    ShownPane shown;
    auto& ui = shown.ui();
    QTest::keyClicks(ui.authorField, "Ada");
    EXPECT_TRUE(isOn(*ui.authorButton));
    QTest::keyClicks(ui.tagsField, "a, b");
    ui.authorButton->click();
    EXPECT_FALSE(isOn(*ui.authorButton));
    EXPECT_TRUE(ui.authorField->text().isEmpty());
    ui.authorButton->click();
    EXPECT_TRUE(isOn(*ui.authorButton));
    EXPECT_TRUE(ui.authorField->text().isEmpty());

    // The date the user picks goes into the metadata while its box is on, and back to now when off.
    const QDateTime picked(QDate(2001, 2, 3), QTime(4, 5));
    // Picking a date leaves the box off; the click on the next line is what turns it on.
    ui.creationDatePicker->setDateTime(picked);
    ui.creationDateButton->click();
    const ExportMetadata metadata = shown.pane.metadata();
    EXPECT_EQ(metadata.creationDate, picked);
    EXPECT_EQ(metadata.tags, QStringList({"a", "", "b"}));
    // On without text and off are different: the author is present but empty, while the
    // description, whose box was not turned on, has no value.
    EXPECT_EQ(metadata.author, QString());
    EXPECT_FALSE(metadata.description.has_value());
    // An hour later is 11:20:30, which matches neither the picked date nor the starting time, so
    // the picker must have asked the clock again.
    shown.now = firstNow.addSecs(3600);
    ui.creationDateButton->click();
    EXPECT_EQ(ui.creationDatePicker->dateTime(), shown.now);
    EXPECT_FALSE(shown.pane.metadata().creationDate.has_value());
}

TEST(ExportInfoViewController, ReturnEndsEditingWithoutPressingTheDefaultButton)
{
    ShownPane shown;
    auto& ui = shown.ui();
    QSignalSpy pressed(shown.defaultButton, &QPushButton::clicked);
    ui.descriptionField->setFocus();
    // Without this wait, the later check that the field lost focus could pass because it had not
    // gained it.
    ASSERT_TRUE(waitUntil([&] { return ui.descriptionField->hasFocus(); }));
    QTest::keyClicks(ui.descriptionField, "About");
    QTest::keyClick(ui.descriptionField, Qt::Key_Return);
    EXPECT_FALSE(ui.descriptionField->hasFocus());
    EXPECT_EQ(pressed.size(), 0);
    EXPECT_EQ(shown.pane.metadata().description, "About");
}

TEST(ExportInfoViewController, ABlankTitleShowsTheRecordingsName)
{
    ShownPane shown;
    auto& ui = shown.ui();
    shown.pane.setExportInputName(QString("Recording 7"));
    const struct {
        QString typed;
        QString shows;
    } cases[] = {{"   ", "Recording 7"}, {" Talk: Part 1", " Talk: Part 1"}};
    for (const auto& c : cases) {
        ui.titleField->clear();
        // Return at the end of the previous round took the focus away, so each round has to claim
        // it again before typing.
        ui.titleField->setFocus();
        ASSERT_TRUE(waitUntil([&] { return ui.titleField->hasFocus(); }));
        QTest::keyClicks(ui.titleField, c.typed);
        QTest::keyClick(ui.titleField, Qt::Key_Return);
        EXPECT_EQ(ui.titleField->text(), c.shows);
        EXPECT_EQ(shown.pane.metadata().name, c.shows);
    }
    // A title given in code, as the window's first title, is the metadata's name too.
    ui.titleField->setText("Recording 7: take 2");
    // No Return or focus change follows setText, so metadata() has to see the new title without an
    // end of editing.
    EXPECT_EQ(shown.pane.metadata().name, "Recording 7: take 2");
}

// The poster frame is where the real player stands in a real movie.
TEST(ExportInfoViewController, PosterFrameIsThePlayersTime)
{
    // Declared before the player, so the player is destroyed before the folder and its movie are
    // removed.
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 3, {1}));
    ShownPane shown;
    auto& ui = shown.ui();
    platform::Player player(QUrl::fromLocalFile(movie));
    shown.pane.playerView()->setPlayer(&player);
    // Loading runs in the background and may settle in either status, so both count as ready for
    // the seek.
    ASSERT_TRUE(waitUntil([&] {
        return player.mediaPlayer()->mediaStatus() == QMediaPlayer::LoadedMedia ||
               player.mediaPlayer()->mediaStatus() == QMediaPlayer::BufferedMedia;
    }));
    player.seek(MediaTime(1500, 1000));
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() == MediaTime(1500, 1000); }));

    ui.posterButton->click();
    EXPECT_TRUE(ui.posterTimestampField->isVisible());
    // 1500/1000 is 1.5 seconds, shown with two decimals.
    EXPECT_EQ(ui.posterTimestampField->text(), "00:01.50");
    EXPECT_EQ(shown.pane.metadata().posterImageTime, MediaTime(1500, 1000));

    ui.posterButton->click();
    EXPECT_FALSE(ui.posterTimestampField->isVisible());
    EXPECT_EQ(ui.posterTimestampField->text(), "00:00:00");
    EXPECT_FALSE(shown.pane.metadata().posterImageTime.has_value());
    // Turning the poster off also sends the player back to the start. The seek may take a while,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return player.currentTime() == MediaTime::zero(); }));
    // The player is declared after the pane and so is destroyed first; detaching it keeps the view
    // from holding a dangling pointer.
    shown.pane.playerView()->setPlayer(nullptr);
}

TEST(ExportInfoViewController, PosterWithoutAPlayerHasNoTime)
{
    ShownPane shown;
    auto& ui = shown.ui();
    ui.posterButton->click();
    // The box can be turned on with no player, but the label keeps its resting text and the
    // metadata gets no poster time.
    EXPECT_EQ(ui.posterTimestampField->text(), "00:00:00");
    EXPECT_FALSE(shown.pane.metadata().posterImageTime.has_value());
}
