/*
 * Checks how a recording is exported: first the choice of preset and file type, then whole exports
 * of generated movies under a progress sheet. The fixture supplies a temporary folder, an exposed
 * parent window and a count of completion calls. A session is created, then run, and its panel and
 * export are watched until the completion handler fires. The cases cover success, cancelling and a
 * source that cannot be read.
 */
#include "app/viewing/TranscodingSession.h"
#include "platform/media/AssetExportSession.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestMovie.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace apptest;
using namespace platform;
using Output = SessionConfiguration::OutputChoice;
using Resolution = SessionConfiguration::VideoResolution;
using ExportStatus = AssetExportSession::Status;

namespace {

SessionConfiguration configuration(Output output, Resolution resolution)
{
    SessionConfiguration made;
    made.output = output;
    made.resolution = resolution;
    return made;
}

// Calls the two static choices directly, so no movie or window is needed.
TEST(TranscodingSessionPreset, FollowsTheOutputAndResolution)
{
    struct Case {
        Output output;
        Resolution resolution;
        QString preset;
        QString fileType;
    };
    // ProRes keeps one preset whatever the resolution. For standard output hd1440 shares the
    // 1920x1080 preset with hd1080, while automatic takes the 3840x2160 one.
    const Case cases[] = {
        {Output::proRes, Resolution::automatic, AssetExportPresetProRes422LPCM, FileTypeQuickTimeMovie},
        {Output::proRes, Resolution::hd720, AssetExportPresetProRes422LPCM, FileTypeQuickTimeMovie},
        {Output::standard, Resolution::automatic, AssetExportPreset3840x2160, FileTypeMPEG4},
        {Output::standard, Resolution::hd1440, AssetExportPreset1920x1080, FileTypeMPEG4},
        {Output::standard, Resolution::hd1080, AssetExportPreset1920x1080, FileTypeMPEG4},
        {Output::standard, Resolution::hd720, AssetExportPreset1280x720, FileTypeMPEG4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscodingSession::presetName(configuration(c.output, c.resolution)), c.preset);
        EXPECT_EQ(TranscodingSession::outputFileType(configuration(c.output, c.resolution)), c.fileType);
    }
}

class TranscodingSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(640, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Writes a source movie of the given length and makes a session that saves it under
    // destinationName. The result is null if creation fails, so callers assert it before use.
    std::shared_ptr<TranscodingSession> session(double seconds, const QString& destinationName)
    {
        const QString source = folder.filePath("source.mov");
        EXPECT_TRUE(qmotest::makeTestMovie(source, {640, 360}, seconds, {1}));
        auto made = TranscodingSession::create(
            configuration(Output::standard, Resolution::hd720), QUrl::fromLocalFile(source),
            QUrl::fromLocalFile(folder.filePath(destinationName)), &window);
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value() : nullptr;
    }

    QTemporaryDir folder;
    QWidget window;
    // Counts calls rather than noting that one came, so that a second completion would be noticed.
    int completions = 0;
};

// The file name contains a tag and an entity. The panel must show them as typed, and the file on
// disk must bear the same name.
TEST_F(TranscodingSessionTest, ShowsTheProgressSheetUntilTheExportEnds)
{
    const auto saving = session(1, "<b>Movie &amp; Co.mp4");
    ASSERT_TRUE(saving);
    // run() returns while the export is still going, so the sheet can be inspected right after it.
    saving->run([this] { ++completions; });
    ProgressPanel* panel = saving->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->sheetParent(), &window);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->detailsField()->text(), "Saving to <b>Movie &amp; Co.mp4"); // the name alone, no folder
    EXPECT_EQ(panel->detailsField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel->descriptionField()->text(), "Exporting\u2026");
    // Nothing but Cancel: no button uncovers the window while the export runs.
    EXPECT_EQ(panel->findChildren<QPushButton*>(), QList<QPushButton*>{panel->cancelButton()});
    EXPECT_TRUE(panel->updateTimer().isActive());

    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    // One more round of events lets a wrongly queued second completion arrive before the count is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(saving->exportSession()->status(), ExportStatus::Completed);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->sheetParent(), nullptr);
    EXPECT_FALSE(panel->updateTimer().isActive());
    EXPECT_TRUE(QFile::exists(folder.filePath("<b>Movie &amp; Co.mp4")));
}

// The twenty-second source keeps the export busy long enough to be cancelled partway.
TEST_F(TranscodingSessionTest, CancelOnTheSheetCancelsTheExportAndCompletesOnce)
{
    const auto saving = session(20, "Movie.mp4");
    ASSERT_TRUE(saving);
    saving->run([this] { ++completions; });
    // Cancelling after some progress tests a running export rather than one that has not begun.
    ASSERT_TRUE(waitUntil([&] { return saving->exportSession()->progress() > 0; }));
    saving->panel()->cancelButton()->click();
    // The sheet is gone as soon as the click returns, while the export's end is reported later and
    // has to be waited for.
    EXPECT_FALSE(saving->panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    QApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(saving->exportSession()->status(), ExportStatus::Cancelled);
    // A cancel is a status of its own and leaves no error, and below no partial file either.
    EXPECT_FALSE(saving->exportSession()->error());
    EXPECT_FALSE(saving->panel()->updateTimer().isActive());
    EXPECT_FALSE(QFile::exists(folder.filePath("Movie.mp4")));
}

// The file exists but holds 2048 zero bytes, which is no movie. The failure comes back from
// create() with a text to show, before anything is run or written.
TEST_F(TranscodingSessionTest, UnreadableSourceMakesNoSession)
{
    writeFile(folder.filePath("broken.mov"), QByteArray(2048, '\0'));
    const auto made = TranscodingSession::create(configuration(Output::standard, Resolution::hd720),
                                                 QUrl::fromLocalFile(folder.filePath("broken.mov")),
                                                 QUrl::fromLocalFile(folder.filePath("out.mp4")), &window);
    ASSERT_FALSE(made.ok());
    EXPECT_FALSE(made.error().localizedDescription().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath("out.mp4")));
}

} // namespace
