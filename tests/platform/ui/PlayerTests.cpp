#include "UiTestSupport.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/support/TestMovie.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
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
