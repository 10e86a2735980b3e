/*
 * Checks how a viewing window model sizes its window, picks a file extension, saves a recording
 * and deletes a movie. A save runs in three steps: beginSave checks the destination and names a
 * partial file, the caller writes that file, and finishSave either puts it in the destination's
 * place or drops it. The model remembers a pending save between the steps, so the calls must come
 * in that order. A completed save also changes the model's movie to the saved file, and a later
 * save or deletion works on that file.
 */
#include "app/viewing/ViewingWindowModel.h"
#include "platform/media/AssetErrors.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace apptest;
using SaveResult = ViewingWindowModel::SaveResult;
using ModelStatus = ViewingWindowModel::Status;

namespace {

// Gives each test a recording on disk and a model configured for it with default settings. The
// file is written before configure runs, so the model starts from a movie that exists.
class ViewingWindowModelTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        writeFile(recording(), "recording");
        model.configure(QUrl::fromLocalFile(recording()), SessionConfiguration{});
    }

    // What the export would do: write the new file.
    QUrl beginAndWrite(const QString& destination, const QByteArray& content)
    {
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function that returns a QUrl. The plain if below then keeps a refused save from being
        // read as a URL.
        const auto partial = model.beginSave(QUrl::fromLocalFile(destination));
        EXPECT_TRUE(partial.ok());
        if (!partial.ok())
            return {};
        writeFile(partial->toLocalFile(), content);
        return partial.value();
    }
    ViewingWindowModel model;
};

TEST(ViewingWindowSizing, FollowsTheMovieWithAMinimumWidthOf640)
{
    struct Case {
        QSize movie;
        QSize content;
        QSize minimum;
    };
    // The content is three quarters of the movie: 1280 x 720 gives 960 x 540. Where that is
    // narrower than 640 the minimum takes over: 700 x 525 would give a width of 525, so 640 x 480
    // is used.
    const Case cases[] = {
        {{1280, 720}, {960, 540}, {640, 360}},   {{320, 240}, {640, 480}, {640, 480}},
        {{1920, 1080}, {1440, 810}, {640, 360}}, {{1080, 1920}, {810, 1440}, {640, 1138}}, // 1137.8 rounded
        {{700, 525}, {640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        const auto sizing = ViewingWindowModel::windowSizing(c.movie);
        ASSERT_TRUE(sizing);
        EXPECT_EQ(sizing->contentSize, c.content) << c.movie.width();
        EXPECT_EQ(sizing->contentMinSize, c.minimum) << c.movie.width();
        // The ratio is the movie's own size, neither reduced nor taken from the rounded content
        // size.
        EXPECT_EQ(sizing->contentAspectRatio, c.movie);
    }
    // A size with a zero side has no proportions to follow, so the result is empty.
    EXPECT_FALSE(ViewingWindowModel::windowSizing({0, 0}));
    EXPECT_FALSE(ViewingWindowModel::windowSizing({0, 720}));
}

TEST_F(ViewingWindowModelTest, OffersOnlyTheFileTypeOfTheRecording)
{
    EXPECT_EQ(model.allowedFileExtension(), "mp4");
    SessionConfiguration proRes;
    proRes.output = SessionConfiguration::OutputChoice::proRes;
    // The recording keeps its path, so the change from mp4 to mov comes from the output chosen.
    model.configure(QUrl::fromLocalFile(recording()), proRes);
    EXPECT_EQ(model.allowedFileExtension(), "mov");
}

TEST_F(ViewingWindowModelTest, WritesANewHiddenFileBesideTheDestination)
{
    writeFile(path("Saved.mp4"), "older");
    const auto partial = model.beginSave(QUrl::fromLocalFile(path("Saved.mp4")));
    ASSERT_TRUE(partial.ok());
    const QFileInfo info(partial->toLocalFile());
    // A file in the same folder can take the destination's place by a rename.
    EXPECT_EQ(info.absolutePath(), QFileInfo(path("Saved.mp4")).absolutePath());
    EXPECT_TRUE(info.fileName().startsWith('.'));
    // beginSave only picks the name; the file appears once the export writes it.
    EXPECT_FALSE(info.exists());
    EXPECT_EQ(readFile(path("Saved.mp4")), "older"); // nothing removed before the export
    EXPECT_TRUE(model.isSaving());
}

TEST_F(ViewingWindowModelTest, ANameAsLongAsAFolderTakesIsSaved)
{
    // 251 bytes, of which "ü" takes two: the longest name most file systems take is 255 bytes.
    const QString longest = QString(245, 'a') + QStringLiteral("\u00fc.mp4");
    ASSERT_EQ(QFile::encodeName(longest).size(), 251);
    const QUrl partial = beginAndWrite(path(longest), "newer");
    // The full name leaves four bytes free, so a partial name that adds more than that has to
    // shorten it.
    EXPECT_LE(QFile::encodeName(partial.fileName()).size(), 255);
    // finishSave returns the error to show, so an empty result means success.
    EXPECT_FALSE(model.finishSave(SaveResult::completed, std::nullopt));
    EXPECT_EQ(readFile(path(longest)), "newer");
}

TEST_F(ViewingWindowModelTest, RefusesASecondSaveTheSourceAndAFolder)
{
    ASSERT_TRUE(QFile::link(recording(), path("link.mov")));
    // A hard link has a path of its own that does not resolve to the recording, so comparing
    // resolved paths would not find that both are one file.
    ASSERT_EQ(
        ::link(QFile::encodeName(recording()).constData(), QFile::encodeName(path("hard.mov")).constData()),
        0);
    ASSERT_TRUE(QDir(folder.path()).mkdir("Folder.mp4"));
    for (const QString& refused : {recording(), path("link.mov"), path("hard.mov"), path("Folder.mp4")}) {
        const auto partial = model.beginSave(QUrl::fromLocalFile(refused));
        ASSERT_FALSE(partial.ok()) << qPrintable(refused);
        EXPECT_FALSE(partial.error().localizedDescription().isEmpty());
        // A refusal must leave no save pending, or the next name in the loop would be refused for
        // the wrong reason.
        EXPECT_FALSE(model.isSaving());
    }
    EXPECT_EQ(readFile(recording()), "recording");
    EXPECT_TRUE(QFileInfo(path("Folder.mp4")).isDir());

    ASSERT_TRUE(model.beginSave(QUrl::fromLocalFile(path("One.mp4"))).ok());
    // The second call is refused because the first save has not been finished, and it must not
    // overwrite the first destination.
    EXPECT_FALSE(model.beginSave(QUrl::fromLocalFile(path("Two.mp4"))).ok());
    EXPECT_EQ(model.saveDestination(), QUrl::fromLocalFile(path("One.mp4")));
}

TEST_F(ViewingWindowModelTest, CompletedSaveReplacesTheOlderFileAndFinalizes)
{
    writeFile(path("Saved.mp4"), "older");
    beginAndWrite(path("Saved.mp4"), "newer");
    EXPECT_FALSE(model.finishSave(SaveResult::completed, std::nullopt));
    EXPECT_EQ(readFile(path("Saved.mp4")), "newer");
    // The recording goes only on completion; the failed and cancelled saves below keep it.
    EXPECT_FALSE(QFile::exists(recording()));
    EXPECT_EQ(model.status(), ModelStatus::isFinalized);
    EXPECT_EQ(model.movieURL(), QUrl::fromLocalFile(path("Saved.mp4")));
    EXPECT_TRUE(model.shouldClose());
    EXPECT_EQ(filesInFolder(), QStringList{"Saved.mp4"});

    // Saved again: from the file saved first, which stays.
    beginAndWrite(path("Copy.mp4"), "copy");
    EXPECT_FALSE(model.finishSave(SaveResult::completed, std::nullopt));
    EXPECT_EQ(readFile(path("Saved.mp4")), "newer");
    EXPECT_EQ(readFile(path("Copy.mp4")), "copy");
}

TEST_F(ViewingWindowModelTest, FailedOrCancelledSaveKeepsTheOlderFileAndTheRecording)
{
    const platform::Error failure("TestDomain", 1,
                                  {{platform::LocalizedDescriptionKey, "The disk is full."}});
    for (const SaveResult result : {SaveResult::failed, SaveResult::cancelled}) {
        // Both passes use one model, so the second also shows that a failed save leaves it ready
        // for another.
        writeFile(path("Saved.mp4"), "older");
        beginAndWrite(path("Saved.mp4"), "partial");
        const auto shown =
            model.finishSave(result, result == SaveResult::failed ? std::optional(failure) : std::nullopt);
        // Only a failure has something to show; a cancelled save ends without an error.
        EXPECT_EQ(shown.has_value(), result == SaveResult::failed);
        EXPECT_EQ(readFile(path("Saved.mp4")), "older");
        EXPECT_EQ(readFile(recording()), "recording");
        EXPECT_EQ(model.status(), ModelStatus::needsFinalized);
        EXPECT_EQ(model.movieURL(), QUrl::fromLocalFile(recording()));
        EXPECT_FALSE(model.isSaving());
        // The extra parentheses are needed because the preprocessor would split the braced list at
        // its comma into two macro arguments.
        EXPECT_EQ(filesInFolder(), (QStringList{"Recording.mov", "Saved.mp4"}));
    }
}

TEST_F(ViewingWindowModelTest, AFailedSaveIsReportedForTheChosenFileNotTheHiddenOne)
{
    const QUrl partial = beginAndWrite(path("Saved.mp4"), "partial");
    // The export knows only the partial file and names it in its error. finishSave has to put the
    // destination into the description and the URL while keeping the reason.
    const auto shown = model.finishSave(
        SaveResult::failed, platform::AssetErrors::exportFailed(partial, "No space left on the resource."));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->localizedDescription(), "The movie \u201cSaved.mp4\u201d could not be written.");
    EXPECT_EQ(shown->userInfoValue(platform::URLErrorKey).toUrl(), QUrl::fromLocalFile(path("Saved.mp4")));
    EXPECT_EQ(shown->localizedFailureReason(), "No space left on the resource.");
}

TEST_F(ViewingWindowModelTest, DeleteRemovesTheRecordingButSendsASavedFileToTheTrash)
{
    ASSERT_TRUE(model.deleteMovie().ok());
    EXPECT_FALSE(QFile::exists(recording()));
    EXPECT_TRUE(QDir(path("data/Trash/files")).isEmpty()); // a recording is not kept in the trash

    // The first half deleted the recording, so it is written again and the model configured anew
    // before the saved case.
    writeFile(recording(), "recording");
    model.configure(QUrl::fromLocalFile(recording()), SessionConfiguration{});
    beginAndWrite(path("Saved.mp4"), "saved");
    ASSERT_FALSE(model.finishSave(SaveResult::completed, std::nullopt));
    ASSERT_TRUE(model.deleteMovie().ok());
    EXPECT_FALSE(QFile::exists(path("Saved.mp4")));
    // The trashed file keeps its name and content, so the user can get it back.
    EXPECT_EQ(readFile(path("data/Trash/files/Saved.mp4")), "saved");
}

} // namespace
