// Saves a 1080p30 recording with two audio tracks with the standard 1920x1080 preset through the asset
// export session and, in the same run, with the ffmpeg command line at the same codecs, size and
// quality; prints the seconds and CPU seconds of each, "save_cpu_ratio: <ours/ffmpeg>" and, last,
// "save_time_ratio: <ours/ffmpeg>". Options:
//   --seconds N   length of the recording (60)
//   --rounds N    saves with each in turn N times (4); the ratios are the medians of the rounds' own, so
//                 that a burst of the host's load slows one round of both rather than one of the two.
//                 The side that goes first alternates: here the first of two identical ffmpeg saves in a
//                 round ran a few percent slower in most rounds, which a fixed order would charge to one side
#include "bench/support/Median.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/MediaFramework.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>

using namespace platform;

namespace {

constexpr QSize Size(1920, 1080);
constexpr int FrameRate = 30;

int positiveOption(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? std::max(1, arguments[index + 1].toInt()) : fallback;
}

// User and system seconds of this process or of its waited-for children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
};

bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// What the recorder writes: H.264 and two AAC tracks (a stereo and a mono microphone) in QuickTime.
bool makeRecording(const QString& path, int seconds)
{
    const QString length = QString::number(seconds);
    return runFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                          .arg(Size.width())
                          .arg(Size.height())
                          .arg(FrameRate)
                          .arg(length),
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000:duration=" + length,
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=660:sample_rate=48000:duration=" + length,
                      "-map",
                      "0:v",
                      "-map",
                      "1:a",
                      "-map",
                      "2:a",
                      "-ac:a:0",
                      "2",
                      "-ac:a:1",
                      "1",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-crf",
                      "18",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "192k",
                      path});
}

std::optional<Run> saveWithExportSession(const QString& source, const QString& output)
{
    // GStreamer is up long before the user saves; reading the movie is timed, as ffmpeg reads it too.
    MediaFramework::initialize();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    auto made = AssetExportSession::create(std::make_shared<UrlAsset>(QUrl::fromLocalFile(source)),
                                           AssetExportPreset1920x1080, FileTypeMPEG4);
    if (!made) {
        std::fprintf(stderr, "no export session: %s\n", qPrintable(made.error().localizedFailureReason()));
        return std::nullopt;
    }
    std::printf("export session: reading the movie %.3f s\n", double(timer.nsecsElapsed()) / 1e9);
    const auto session = made.value();
    session->setOutputURL(QUrl::fromLocalFile(output));
    session->exportAsynchronously([] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const Run run{double(timer.nsecsElapsed()) / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore};
    if (session->status() != AssetExportSession::Status::Completed) {
        std::fprintf(stderr, "export failed: %s\n",
                     session->error() ? qPrintable(session->error()->localizedFailureReason()) : "");
        return std::nullopt;
    }
    return run;
}

// The same codecs, size and quality as the preset: x264 at its medium preset with constant quality
// under the preset's rate ceiling (x264enc's buffer is 600 ms of that rate) and x264enc's key-frame
// spacing for the frame rate (10 s, at least 1 s), AAC at the preset's rate, every track kept, the index
// at the front.
std::optional<Run> saveWithFfmpeg(const QString& source, const QString& output)
{
    const int ceiling = AssetExportPreset::maximumVideoBitrateKbps(Size, FrameRate);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    const bool ok = runFfmpeg({"-i",          source,
                               "-map",        "0",
                               "-c:v",        "libx264",
                               "-preset",     "medium",
                               "-crf",        QString::number(AssetExportPreset::H264Quality),
                               "-maxrate",    QStringLiteral("%1k").arg(ceiling),
                               "-bufsize",    QStringLiteral("%1k").arg(ceiling * 600 / 1000),
                               "-g",          QString::number(10 * FrameRate),
                               "-keyint_min", QString::number(FrameRate),
                               "-pix_fmt",    "yuv420p",
                               "-c:a",        "aac",
                               "-b:a",        QString::number(AssetExportPreset::AacBitrate),
                               "-movflags",   "+faststart",
                               output});
    if (!ok)
        return std::nullopt;
    return Run{double(timer.nsecsElapsed()) / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = positiveOption(application.arguments(), QStringLiteral("--seconds"), 60);
    const int rounds = positiveOption(application.arguments(), QStringLiteral("--rounds"), 4);
    QTemporaryDir folder;
    const QString source = folder.filePath("recording.mov");
    std::printf("making a %d s %dx%d@%d recording with two audio tracks\n", seconds, Size.width(),
                Size.height(), FrameRate);
    std::fflush(stdout);
    if (!makeRecording(source, seconds)) {
        std::fprintf(stderr, "cannot make the recording (is ffmpeg installed?)\n");
        return 1;
    }
    std::vector<double> timeRatios, cpuRatios;
    for (int round = 1; round <= rounds; ++round) {
        // An export never replaces a file.
        QFile::remove(folder.filePath("ours.mp4"));
        const bool oursFirst = round % 2 == 1;
        std::optional<Run> ours, theirs;
        if (!oursFirst)
            theirs = saveWithFfmpeg(source, folder.filePath("ffmpeg.mp4"));
        ours = saveWithExportSession(source, folder.filePath("ours.mp4"));
        if (oursFirst)
            theirs = saveWithFfmpeg(source, folder.filePath("ffmpeg.mp4"));
        if (!ours || !theirs)
            return 1;
        std::printf("round %d (%s first): export session %.2f s, %.2f s of CPU; ffmpeg %.2f s, %.2f s of "
                    "CPU; time ratio %.3f\n",
                    round, oursFirst ? "export session" : "ffmpeg", ours->seconds, ours->cpuSeconds,
                    theirs->seconds, theirs->cpuSeconds, ours->seconds / theirs->seconds);
        std::fflush(stdout);
        timeRatios.push_back(ours->seconds / theirs->seconds);
        cpuRatios.push_back(ours->cpuSeconds / theirs->cpuSeconds);
    }
    std::printf("save_cpu_ratio: %.3f\n", qmobench::median(cpuRatios));
    std::printf("save_time_ratio: %.3f\n", qmobench::median(timeRatios));
    return 0;
}
