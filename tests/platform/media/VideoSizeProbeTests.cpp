#include "platform/media/AssetErrors.h"
#include "platform/media/VideoSizeProbe.h"
#include "tests/support/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

bool ffmpeg(const QStringList& arguments)
{
    return QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y"} + arguments) == 0;
}

// The size comes from the file's index alone; a stretched picture is shown at its display width, as the
// player shows it.
TEST(VideoSizeProbeTest, ReadsTheDisplaySizeOfTheFirstVideoTrack)
{
    QTemporaryDir folder;
    const QString plain = folder.filePath("Plain.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(plain, {1280, 720}, 1, {1, 2}));
    const QString stretched = folder.filePath("Stretched.mov");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:d=1", "-vf", "setsar=16/15",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", stretched}));
    const QString sound = folder.filePath("Sound.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound}));
    struct Case {
        QString path;
        QSize size;
    };
    for (const Case& c : {Case{plain, {1280, 720}}, Case{stretched, {768, 576}}, Case{sound, {}}}) {
        SCOPED_TRACE(qPrintable(c.path));
        const auto read = VideoSizeProbe::read(QUrl::fromLocalFile(c.path));
        ASSERT_TRUE(read) << qPrintable(read.error().localizedFailureReason());
        EXPECT_EQ(read.value(), c.size);
    }
}

TEST(VideoSizeProbeTest, AFileThatIsNoMovieIsAnError)
{
    QTemporaryDir folder;
    const QString garbage = folder.filePath("Garbage.mov");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    for (const QString& path : {garbage, folder.filePath("Missing.mov")}) {
        const auto read = VideoSizeProbe::read(QUrl::fromLocalFile(path));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code(), AssetErrors::CannotOpen);
    }
}

} // namespace
