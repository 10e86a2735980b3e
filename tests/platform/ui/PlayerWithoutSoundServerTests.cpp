// The sound server that the media framework found at its start has ended, as when it crashes.
#include "UiTestSupport.h"
#include "platform/ui/Player.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestMovie.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

using namespace platform;
using namespace uitest;

namespace {

// The first picture, or the failure that came instead.
bool showsFirstPicture(Player& player, QVideoSink& sink, QSignalSpy& failures)
{
    player.setVideoOutput(&sink);
    return waitUntil([&] { return sink.videoFrame().isValid() || !failures.isEmpty(); }) &&
           failures.isEmpty();
}

class PlayerWithoutSoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.server);
        server.server->useForThisProcess();
        ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 2, {2}));
        {
            // Played once while the server runs, so that the media framework knows its devices.
            QVideoSink sink;
            Player player(QUrl::fromLocalFile(movie));
            QSignalSpy failures(&player, &Player::failed);
            ASSERT_TRUE(showsFirstPicture(player, sink, failures));
        }
        ASSERT_TRUE(server.server->stop());
    }

    qmotest::PrivatePulseServer server;
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
};

} // namespace

// A movie with sound is still shown and played, silent, when no sound can be played.
TEST_F(PlayerWithoutSoundServer, ShowsAndPlaysAMovieWithSound)
{
    QVideoSink sink;
    Player player(QUrl::fromLocalFile(movie));
    QSignalSpy failures(&player, &Player::failed);
    ASSERT_TRUE(showsFirstPicture(player, sink, failures))
        << failures.value(0).value(0).toString().toStdString();
    EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));

    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.currentTime().seconds() > 0.5 || !failures.isEmpty(); }));
    EXPECT_TRUE(failures.isEmpty());
}

// A file that is no movie still fails, with the media framework's reason.
TEST_F(PlayerWithoutSoundServer, StillFailsOnAFileThatIsNoMovie)
{
    QFile file(folder.filePath("broken.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QVideoSink sink;
    Player player(QUrl::fromLocalFile(file.fileName()));
    QSignalSpy failures(&player, &Player::failed);
    player.setVideoOutput(&sink);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_FALSE(failures.front().value(0).toString().isEmpty());
}
