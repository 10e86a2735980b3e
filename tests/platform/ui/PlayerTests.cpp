#include "UiTestSupport.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/support/TestMovie.h"

#include <QImage>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <gtest/gtest.h>

using namespace platform;
using namespace uitest;

TEST(Player, TellsThePresentationSizeAndPlaysInItsView)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 2, {1, 2}));
    PlayerView view;
    view.resize(640, 520);
    view.show();
    Player player(QUrl::fromLocalFile(movie));
    QSignalSpy sizes(&player, &Player::presentationSizeChanged);
    view.setPlayer(&player);
    ASSERT_TRUE(waitUntil([&] { return !player.presentationSize().isEmpty(); }));
    EXPECT_EQ(player.presentationSize(), QSize(320, 240));
    EXPECT_EQ(sizes.size(), 1); // told once, however many ways it learns it

    view.playButton()->click();
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    EXPECT_TRUE(waitUntil([&] { return view.positionSlider()->value() > 0; }));
    EXPECT_EQ(view.positionSlider()->maximum(), 2000);
    view.playButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
}

// A movie just opened shows its first picture before it is played.
TEST(Player, ShowsTheFirstPictureBeforeItPlays)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 2, {1, 2}));
    QVideoSink sink;
    Player player(QUrl::fromLocalFile(movie));
    player.setVideoOutput(&sink);
    ASSERT_TRUE(waitUntil([&] { return sink.videoFrame().isValid(); }));
    EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.mediaPlayer()->position(), 0);
}

// An HD movie reaches the view's display in the colours it was made with, not in those of a wrong matrix.
TEST(Player, ShowsAnHdMovieInItsOwnColours)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("cyan.mov");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-f", "lavfi", "-i", "color=c=0x00FFFF:s=1280x720:d=1", "-vf",
                  "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709",
                  "-color_primaries", "bt709", "-color_trc", "bt709", "-c:v", "libx264", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
        << ffmpeg.readAllStandardError().data();
    PlayerView view;
    view.resize(640, 400);
    view.show();
    auto* display = view.findChild<QVideoWidget*>();
    ASSERT_NE(display, nullptr);
    Player player(QUrl::fromLocalFile(movie));
    view.setPlayer(&player);
    ASSERT_TRUE(waitUntil([&] { return display->videoSink()->videoFrame().isValid(); }));
    const QImage shown = display->videoSink()->videoFrame().toImage();
    const QColor centre = shown.pixelColor(shown.rect().center());
    EXPECT_LE(centre.red(), 3);
    EXPECT_GE(centre.green(), 252);
    EXPECT_GE(centre.blue(), 252);
}
