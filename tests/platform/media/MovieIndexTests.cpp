#include "MediaTestSupport.h"
#include "platform/media/MovieIndex.h"
#include "tests/support/TestMovie.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;
using namespace qmotest;

namespace {

// The index's reading of a movie against ffprobe's, track by track in the file's order.
void expectSameAsFfprobe(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    const auto indexed = MovieIndex::read(path);
    ASSERT_TRUE(indexed);
    const ProbedMovie probed = probeMovie(path);
    ASSERT_TRUE(probed.ok);
    ASSERT_EQ(size_t(indexed->tracks.size()), probed.streams.size());
    for (size_t index = 0; index < probed.streams.size(); ++index) {
        const UrlAsset::Track& track = indexed->tracks[qsizetype(index)];
        const ProbedStream& stream = probed.streams[index];
        EXPECT_EQ(track.mediaType == MediaType::Video ? "video" : "audio", stream.type) << index;
        if (track.mediaType == MediaType::Video) {
            EXPECT_EQ(track.naturalSize, stream.size) << index;
            EXPECT_NEAR(track.nominalFrameRate, 30, 0.5) << index;
        } else {
            EXPECT_EQ(track.channelCount, stream.channels) << index;
            EXPECT_EQ(track.sampleRate, stream.sampleRate) << index;
        }
    }
    EXPECT_NEAR(double(indexed->durationNs) / 1e9, probed.durationSeconds, 0.05);
}

} // namespace

TEST(MovieIndex, ReadsTheTracksAndDurationThatFfprobeReads)
{
    QTemporaryDir folder;
    const QString quickTime = folder.filePath(QStringLiteral("movie.mov"));
    ASSERT_TRUE(makeTestMovie(quickTime, {640, 360}, 1.5, {1, 2}));
    expectSameAsFfprobe(quickTime);
    const QString mpeg4 = folder.filePath(QStringLiteral("movie.mp4"));
    ASSERT_TRUE(makeTestMovie(mpeg4, {320, 240}, 1, {2}, 44100));
    expectSameAsFfprobe(mpeg4);
    const QString linearPcm = folder.filePath(QStringLiteral("pcm.mov"));
    ASSERT_TRUE(makeTestMovie(linearPcm, {320, 240}, 1, {2}, 96000, QStringLiteral("pcm_s24le")));
    expectSameAsFfprobe(linearPcm);
    // A recording, its index kept at the front and its edits past the encoders' priming.
    const QString recording = folder.filePath(QStringLiteral("recording.mov"));
    ASSERT_TRUE(recordCameraAndMicrophone(recording, 1000'000'000));
    expectSameAsFfprobe(recording);
}

// A stretched picture is shown at its display width, as the player shows it.
TEST(MovieIndex, GivesEachPictureItsDisplaySize)
{
    QTemporaryDir folder;
    const auto ffmpeg = [](const QStringList& arguments) {
        return QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y"} + arguments) == 0;
    };
    const QString stretched = folder.filePath("Stretched.mov");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:d=1", "-vf", "setsar=16/15",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", stretched}));
    const QString sound = folder.filePath("Sound.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound}));
    const auto read = MovieIndex::read(stretched);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->tracks.size(), 1);
    EXPECT_EQ(read->tracks.front().naturalSize, QSize(768, 576));
    EXPECT_DOUBLE_EQ(read->tracks.front().nominalFrameRate, 25);
    const auto soundOnly = MovieIndex::read(sound);
    ASSERT_TRUE(soundOnly);
    EXPECT_TRUE(soundOnly->tracksWithMediaType(MediaType::Video).isEmpty());
    EXPECT_EQ(soundOnly->tracksWithMediaType(MediaType::Audio).size(), 1);
}

TEST(MovieIndex, LeavesOtherFilesToTheFullReading)
{
    QTemporaryDir folder;
    const QString sound = folder.filePath(QStringLiteral("sound.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", sound}),
              0);
    EXPECT_FALSE(MovieIndex::read(sound));
    const auto read = UrlAsset(QUrl::fromLocalFile(sound)).load();
    ASSERT_TRUE(read) << read.error().localizedFailureReason().toStdString();
    ASSERT_EQ(read->tracks.size(), 1);
    EXPECT_EQ(read->tracks.front().mediaType, MediaType::Audio);

    const QString garbage = folder.filePath(QStringLiteral("garbage.mov"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_FALSE(MovieIndex::read(garbage));
    EXPECT_FALSE(UrlAsset(QUrl::fromLocalFile(garbage)).load());
    EXPECT_FALSE(MovieIndex::read(folder.filePath(QStringLiteral("missing.mov"))));
}
