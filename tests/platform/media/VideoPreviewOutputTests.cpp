#include "MediaTestSupport.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/media/VideoPreviewOutput.h"
#include "tests/support/MainQueue.h"

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace platform;
using namespace mediatest;
using Command = ScriptedRecorder::Command;

namespace {
constexpr qint64 Ms = 1'000'000;
}

TEST(VideoPreviewOutput, ASlowViewerGetsFramesWhileTheMovieKeepsThemAll)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    CaptureSession session;
    auto movie = MovieFileOutput::create();
    auto preview = VideoPreviewOutput::create();
    ASSERT_TRUE(session.addOutput(movie));
    ASSERT_TRUE(session.addOutput(preview));
    ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"), 320, 240)));
    ASSERT_TRUE(preview->connection(MediaType::Video));
    movie->setOutputSettings({{VideoCodecKey, VideoCodecTypeH264}}, movie->connection(MediaType::Video));
    EXPECT_TRUE(preview->latestFrame().isNull());

    // The viewer holds the main thread for a quarter second with every frame it is given.
    int shown = 0;
    QSize shownSize;
    std::set<const uchar*> pictures;
    preview->setFrameHandler([&](const QImage& frame) {
        ++shown;
        shownSize = frame.size();
        pictures.insert(frame.constBits());
        QThread::msleep(250);
    });
    auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(path),
        std::vector<ScriptedRecorder::Step>{{Command::Start, 300 * Ms}, {Command::Stop, 2300 * Ms}});
    ASSERT_TRUE(movie->prepareRecording(QUrl::fromLocalFile(path)));
    movie->setSampleDelegate(recorder);
    session.startRunning();
    ASSERT_TRUE(recorder->waitUntilFinished());
    EXPECT_FALSE(recorder->error.has_value());

    EXPECT_GE(shown, 3);
    // A frame that waited while the viewer was busy gives its pixels to the next one: the picture on
    // screen and the one after it are all the preview holds, however far behind the viewer falls.
    EXPECT_LE(pictures.size(), 2u);
    EXPECT_EQ(shownSize, QSize(320, 240));
    EXPECT_EQ(preview->latestFrame().size(), QSize(320, 240));
    EXPECT_EQ(preview->latestFrame().format(), QImage::Format_RGB32);
    // Two seconds at 30 frames a second, give or take the frame at each end.
    const qint64 frames = videoFrameCount(path);
    EXPECT_NEAR(double(frames), 60.0, 2.0);
    EXPECT_LT(shown, frames / 2);
}

TEST(VideoPreviewOutput, ShowsTheCameraPicture)
{
    CaptureSession session;
    auto preview = VideoPreviewOutput::create();
    ASSERT_TRUE(session.addOutput(preview));
    // The test picture's colour bars run from white at the left to blue at the right.
    ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"), 640, 480)));
    session.startRunning();
    ASSERT_TRUE(waitUntil([&] { return !preview->latestFrame().isNull(); }));
    const QImage frame = preview->latestFrame();
    EXPECT_EQ(frame.size(), QSize(640, 480));
    const QColor left = frame.pixelColor(10, 10);
    const QColor right = frame.pixelColor(630, 10);
    EXPECT_GT(std::min({left.red(), left.green(), left.blue()}), 150) << left.name().toStdString();
    EXPECT_GT(right.blue(), 150) << right.name().toStdString();
    EXPECT_LT(std::max(right.red(), right.green()), 40) << right.name().toStdString();
}

TEST(VideoPreviewOutput, FramesFitTheSizeTheyAreShownAtAndNoneIsMadeWhileInactive)
{
    CaptureSession session;
    auto preview = VideoPreviewOutput::create();
    // A second preview that is always active counts the camera's frames.
    auto counter = VideoPreviewOutput::create();
    ASSERT_TRUE(session.addOutput(preview));
    ASSERT_TRUE(session.addOutput(counter));
    ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"), 640, 480)));
    int counted = 0;
    counter->setFrameHandler([&](const QImage&) { ++counted; });
    int shown = 0;
    preview->setFrameHandler([&](const QImage&) { ++shown; });
    preview->setFrameSize(QSize(320, 320));
    session.startRunning();

    struct Case {
        QSize bounds;
        QSize expected;
    };
    const Case cases[] = {
        {QSize(320, 320), QSize(320, 240)}, // the camera's aspect is kept
        {QSize(1000, 120), QSize(160, 120)},
        {QSize(2000, 2000), QSize(640, 480)}, // never larger than the camera's frames
        {QSize(), QSize(640, 480)},
    };
    for (const Case& size : cases) {
        preview->setFrameSize(size.bounds);
        EXPECT_EQ(preview->frameSize(), size.bounds.isEmpty() ? QSize() : size.bounds);
        EXPECT_TRUE(waitUntil([&] { return preview->latestFrame().size() == size.expected; }))
            << size.bounds.width() << "x" << size.bounds.height() << " gave "
            << preview->latestFrame().width() << "x" << preview->latestFrame().height();
    }

    preview->setActive(false);
    EXPECT_FALSE(preview->isActive());
    const int shownBefore = shown;
    const int countedBefore = counted;
    ASSERT_TRUE(waitUntil([&] { return counted >= countedBefore + 10; }));
    EXPECT_EQ(shown, shownBefore) << "a frame was delivered while inactive";

    preview->setActive(true);
    EXPECT_TRUE(waitUntil([&] { return shown > shownBefore; }));
    session.stopRunning();
}
