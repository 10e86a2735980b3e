#include "MediaTestSupport.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;

namespace {
constexpr const char* ChildMovieVariable = "QMO_RECORDER_CHILD_MOVIE";
}

// Run by the crash test in a child process: records until it is killed.
// Disabled, so that only the crash test runs it (with --gtest_also_run_disabled_tests).
TEST(MovieCrashSafety, DISABLED_RecorderChild)
{
    const QString path = qEnvironmentVariable(ChildMovieVariable);
    ASSERT_FALSE(path.isEmpty()) << "runs only as the child of KilledRecorderLeavesAPlayableMovie";
    CaptureSession session;
    auto output = MovieFileOutput::create();
    ASSERT_TRUE(session.addOutput(output));
    ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"))));
    ASSERT_TRUE(session.addInput(tickMicrophone(QStringLiteral("mic"), 250'000'000)));
    auto recorder = std::make_shared<ScriptedRecorder>(
        QUrl::fromLocalFile(path),
        std::vector<ScriptedRecorder::Step>{{ScriptedRecorder::Command::Start, 0}});
    ASSERT_TRUE(output->prepareRecording(QUrl::fromLocalFile(path)));
    output->setSampleDelegate(recorder);
    session.startRunning();
    // Tells the parent how much it has recorded, until it is killed (or, should the parent be gone, a
    // minute has passed).
    QTimer progress;
    progress.callOnTimeout([&] {
        std::printf("recorded %.3f\n", output->recordedDuration().seconds());
        std::fflush(stdout);
    });
    progress.start(100);
    QTimer::singleShot(60'000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(MovieCrashSafety, KilledRecorderLeavesAPlayableMovie)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("killed.mov"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildMovieVariable), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MovieCrashSafety.DISABLED_RecorderChild"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // Once the child has recorded five and a half seconds (a busy machine's encoders may lag a second
    // or more behind), kill it without warning.
    double recorded = 0;
    ASSERT_TRUE(waitUntil([&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("recorded "))
                recorded = line.mid(9).toDouble();
        }
        return recorded >= 5.5;
    }));
    ASSERT_GT(QFileInfo(path).size(), 0);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());

    const MovieInfo info = discover(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.video.size(), size_t(1));
    EXPECT_EQ(info.audio.size(), size_t(1));
    // Five and a half seconds were recorded; all but what was still being written plays, in GStreamer as
    // well as in the ffmpeg tools.
    const std::vector<qint16> audio = decodeAudioTrack(path, 0);
    EXPECT_GE(double(audio.size()) / 48000.0, 2.5);
    const FfprobeInfo probed = ffprobe(path);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    EXPECT_EQ(probed.videoStreams, 1);
    EXPECT_EQ(probed.audioStreams, 1);
    EXPECT_GE(probed.durationSeconds, 2.5);
    const FfmpegDecoding decoded = ffmpegDecode(path);
    EXPECT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_NEAR(decoded.decodedSeconds, probed.durationSeconds, 0.1);
    EXPECT_GE(double(ffmpegAudioTrack(path, 0).size()) / 48000.0, 2.5);
}
