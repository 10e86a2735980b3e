// Records 1080p30 video and three AAC tracks through the capture layer, through the recording engine
// (a user's setup: camera, two microphones and system audio) and, in the same run, with the equivalent
// gst-launch-1.0 pipeline; each runs as a child process measured by wait4. Options:
//   --seconds N        length of each compared recording (30; 0 skips the comparison)
//   --runs N           compared recordings of each kind (1)
//   --variants 0|1     also records through the engine without the preview, without the system-audio
//                      play-through and with microphone monitoring on (1)
//   --long-minutes N   first records N minutes through the capture layer, through the engine and with
//                      gst-launch-1.0, sampling their memory every 10 s
//   --long-only ours|engine|gst-launch  makes the long recording only through that one
//   --quality-seconds N  length of the picture-quality pass (10; 0 skips it): moving 1080p30 content
//                      encoded with the standard settings, its SSIM against the source and its bit rate
// Each recording's line gives the video frames its movie holds, and record_frames_kept_percent_* what
// share of the camera's frames each kind kept: a run below 100 % was CPU-starved, and its ratios compare
// unequal work.
#include "BaselinePipeline.h"
#include "BenchmarkMedia.h"
#include "ChildProcess.h"
#include "EngineRecording.h"
#include "PictureQuality.h"
#include "SessionRecording.h"
#include "platform/media/DiscovererRef.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <utility>
#include <vector>

using namespace platform;

namespace {

constexpr const char* SessionOption = "--record-session";
constexpr const char* EngineOption = "--record-engine";
constexpr auto MemorySampleInterval = std::chrono::seconds(10);
// Memory samples from this time on give the trend; the first minute is warm-up.
constexpr double TrendStartSeconds = 60;

struct Options {
    int seconds = 30;
    int runs = 1;
    int longMinutes = 0;
    int qualitySeconds = 10;
    bool variants = true;
    QString longOnly;
};

Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype index = 1; index + 1 < arguments.size(); index += 2) {
        const QString& name = arguments[index];
        const int value = arguments[index + 1].toInt();
        if (name == QLatin1String("--long-only"))
            options.longOnly = arguments[index + 1];
        if (name == QLatin1String("--seconds"))
            options.seconds = value;
        else if (name == QLatin1String("--runs"))
            options.runs = std::max(1, value);
        else if (name == QLatin1String("--long-minutes"))
            options.longMinutes = value;
        else if (name == QLatin1String("--quality-seconds"))
            options.qualitySeconds = value;
        else if (name == QLatin1String("--variants"))
            options.variants = value != 0;
    }
    return options;
}

// Takes the list and each stream info in it.
guint streamCount(GList* streams)
{
    const platform::OwnedList cells(streams);
    guint count = 0;
    for (GList* item = streams; item; item = item->next, ++count)
        platform::Ref<GstDiscovererStreamInfo>::adopt(GST_DISCOVERER_STREAM_INFO(item->data)).reset();
    return count;
}

// The pictures the movie holds, as ffprobe counts them, or -1: a run whose encoder fell behind drops
// some, and its CPU time per recorded second is then the lower for work it did not do.
int videoFrameCount(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                   "stream=nb_read_packets", "-of", "csv=p=0", path});
    if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// Of the frames the camera gave over `seconds`: below 100, the encoder fell behind and dropped some.
double framesKeptPercent(int frames, double seconds)
{
    return 100.0 * std::max(frames, 0) / (seconds * recordbench::FrameRate);
}

QString movieSummary(const QString& path)
{
    const auto discoverer = platform::Ref<GstDiscoverer>::adopt(gst_discoverer_new(30 * GST_SECOND, nullptr));
    if (!discoverer)
        return QStringLiteral("unreadable");
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const auto info = platform::Ref<GstDiscovererInfo>::adopt(
        gst_discoverer_discover_uri(discoverer.get(), uri.constData(), nullptr));
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return QStringLiteral("unreadable");
    return QStringLiteral("%1 s, %2 video + %3 audio tracks")
        .arg(double(gst_discoverer_info_get_duration(info.get())) / GST_SECOND, 0, 'f', 2)
        .arg(streamCount(gst_discoverer_info_get_video_streams(info.get())))
        .arg(streamCount(gst_discoverer_info_get_audio_streams(info.get())));
}

QStringList sessionArguments(const QString& moviePath, int seconds, const char* option = SessionOption,
                             EngineRecording::Variant variant = EngineRecording::Variant::user)
{
    return {QCoreApplication::applicationFilePath(), QString::fromLatin1(option), moviePath,
            QString::number(seconds), EngineRecording::name(variant)};
}

int recordWithEngine(const QStringList& arguments)
{
    if (arguments.size() < 4)
        return 2;
    const auto variant = EngineRecording::variantNamed(arguments.value(4));
    const Status status = EngineRecording::run(arguments[2], arguments[3].toInt(), variant);
    if (!status) {
        std::fprintf(stderr, "recording failed: %s\n", qPrintable(status.error().localizedDescription()));
        return 1;
    }
    return 0;
}

int recordSession(const QStringList& arguments)
{
    if (arguments.size() < 4)
        return 2;
    const auto recording = std::make_shared<SessionRecording>(QUrl::fromLocalFile(arguments[2]),
                                                              qint64(arguments[3].toInt()) * 1'000'000'000);
    const Status status = recording->run();
    if (!status) {
        std::fprintf(stderr, "recording failed: %s\n", qPrintable(status.error().localizedDescription()));
        return 1;
    }
    return 0;
}

struct Measured {
    double cpuSeconds = 0;
    // The engine's CPU time before its recording started: its devices, preview and sound server's
    // first buffers, which a pipeline that records from its first second does not have.
    double setupCpuSeconds = 0;
    double peakResidentMb = 0;
    int videoFrames = 0;

    void add(const Measured& run)
    {
        cpuSeconds += run.cpuSeconds;
        setupCpuSeconds += run.setupCpuSeconds;
        peakResidentMb = std::max(peakResidentMb, run.peakResidentMb);
        videoFrames += std::max(run.videoFrames, 0);
    }
    double recordingCpuSeconds() const { return cpuSeconds - setupCpuSeconds; }
    // Below 100 for the `seconds` of each run, the figures compare less work.
    double framesKeptPercent(double seconds) const { return ::framesKeptPercent(videoFrames, seconds); }
};

// What the engine wrote beside its movie, or 0 for a recording that writes nothing there.
double takeSetupCpu(const QString& moviePath)
{
    QFile file(EngineRecording::setupCpuPath(moviePath));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const double seconds = file.readAll().toDouble();
    file.remove();
    return seconds;
}

std::optional<Measured> measure(const char* label, const QStringList& arguments, const QString& path,
                                int seconds)
{
    const auto usage = ChildProcess::run(arguments);
    if (!usage) {
        std::fprintf(stderr, "%s: %s\n", label, qPrintable(usage.error().localizedDescription()));
        return std::nullopt;
    }
    if (usage->exitCode != 0) {
        std::fprintf(stderr, "%s: exit status %d\n", label, usage->exitCode);
        return std::nullopt;
    }
    const Measured measured{usage->cpuSeconds, takeSetupCpu(path), usage->peakResidentMb,
                            videoFrameCount(path)};
    std::printf("%-11s %.3f CPU s per recorded s (%.3f while recording), peak RSS %.1f MB, wall %.1f s, "
                "movie %s, %d video frames\n",
                label, measured.cpuSeconds / seconds, measured.recordingCpuSeconds() / seconds,
                measured.peakResidentMb, usage->wallSeconds, qPrintable(movieSummary(path)),
                measured.videoFrames);
    std::fflush(stdout);
    return measured;
}

// Least-squares slope, in MB per minute, of (minutes, MB) points.
double slope(const std::vector<std::pair<double, double>>& points)
{
    double n = 0, sumT = 0, sumM = 0, sumTT = 0, sumTM = 0;
    for (const auto& [minutes, megabytes] : points) {
        n += 1;
        sumT += minutes;
        sumM += megabytes;
        sumTT += minutes * minutes;
        sumTM += minutes * megabytes;
    }
    const double denominator = n * sumTT - sumT * sumT;
    return n < 2 || denominator == 0 ? 0 : (n * sumTM - sumT * sumM) / denominator;
}

// The slope of every sample of resident memory after warm-up.
double memoryTrend(const std::vector<ChildProcess::MemorySample>& samples)
{
    std::vector<std::pair<double, double>> points;
    for (const auto& sample : samples)
        if (sample.seconds >= TrendStartSeconds)
            points.emplace_back(sample.seconds / 60, sample.residentMb);
    return slope(points);
}

// The slope of each whole minute's lowest resident memory after warm-up. A leak raises the floor; an
// encoder that falls behind while the machine is busy fills its queues for a few seconds, and the
// memory comes back, so those seconds do not count as growth.
double memoryFloorTrend(const std::vector<ChildProcess::MemorySample>& samples)
{
    std::map<int, double> lowestByMinute;
    for (const auto& sample : samples) {
        if (sample.seconds < TrendStartSeconds)
            continue;
        const int minute = int(sample.seconds / 60);
        const auto [entry, inserted] = lowestByMinute.try_emplace(minute, sample.residentMb);
        if (!inserted)
            entry->second = std::min(entry->second, sample.residentMb);
    }
    std::vector<std::pair<double, double>> points(lowestByMinute.begin(), lowestByMinute.end());
    if (!samples.empty() && !points.empty() && samples.back().seconds < (points.back().first + 1) * 60)
        points.pop_back(); // the last minute is not whole
    return slope(points);
}

// gst-launch runs as it would by hand, with the huge pages that this process's media framework turned
// off and a child would inherit; the recordings through our code turn them off themselves.
void allowHugePagesInChildren()
{
    if (prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0) != 0)
        std::fprintf(stderr, "Cannot turn transparent huge pages back on: %s\n", std::strerror(errno));
}

// How a long recording is made: its label, the suffix of its figures, the child that records and
// whether that child runs as by hand, with the machine's huge pages.
struct LongRecording {
    const char* label;
    const char* suffix;
    std::function<Result<QStringList>(const QString& path, int seconds)> arguments;
    bool byHand = false;
};

bool runLong(const QTemporaryDir& folder, int minutes, const LongRecording& recording)
{
    const char* label = recording.label;
    const QString path = folder.filePath(QStringLiteral("long.mov"));
    const int seconds = minutes * 60;
    const auto arguments = recording.arguments(path, seconds);
    if (!arguments) {
        std::fprintf(stderr, "%s-long: %s\n", label, qPrintable(arguments.error().localizedDescription()));
        return false;
    }
    if (recording.byHand)
        allowHugePagesInChildren();
    auto usage = ChildProcess::run(*arguments, MemorySampleInterval);
    if (!usage) {
        std::fprintf(stderr, "%s-long: %s\n", label, qPrintable(usage.error().localizedDescription()));
        return false;
    }
    // Memory is reported even when the movie did not finish: the samples are what this run is for.
    const double setupCpu = takeSetupCpu(path);
    const int frames = videoFrameCount(path);
    std::printf("%s-long   %.3f CPU s per recorded s (%.3f while recording), peak RSS %.1f MB, wall %.1f s, "
                "exit %d, movie %s, %d video frames\n",
                label, usage->cpuSeconds / seconds, (usage->cpuSeconds - setupCpu) / seconds,
                usage->peakResidentMb, usage->wallSeconds, usage->exitCode, qPrintable(movieSummary(path)),
                frames);
    QStringList samples;
    double peakSampled = 0;
    for (const auto& sample : usage->memory) {
        samples << QStringLiteral("%1").arg(sample.residentMb, 0, 'f', 0);
        peakSampled = std::max(peakSampled, sample.residentMb);
    }
    std::printf("rss_samples_mb (every %llds): %s\n", static_cast<long long>(MemorySampleInterval.count()),
                qPrintable(samples.join(QLatin1Char(' '))));
    const char* suffix = recording.suffix;
    std::printf("record_rss_trend_all_samples_mb_per_min%s: %.3f\n", suffix, memoryTrend(usage->memory));
    std::printf("record_rss_trend_mb_per_min%s: %.3f\n", suffix, memoryFloorTrend(usage->memory));
    std::printf("record_rss_mb_%dmin%s: %.1f\n", minutes, suffix,
                std::max(peakSampled, usage->peakResidentMb));
    // Below 100, the encoder fell behind: its queues were full for a while, and the trends count them.
    std::printf("record_frames_kept_percent_%dmin%s: %.1f\n", minutes, suffix,
                framesKeptPercent(frames, seconds));
    std::fflush(stdout);
    QFile::remove(path);
    return usage->exitCode == 0;
}

// The capture layer, the engine and, for what the same pipeline by hand keeps, gst-launch.
std::vector<LongRecording> longRecordings()
{
    const auto child = [](const char* option) {
        return [option](const QString& path, int seconds) -> Result<QStringList> {
            return sessionArguments(path, seconds, option);
        };
    };
    return {{"ours", "", child(SessionOption)},
            {"engine", "_engine", child(EngineOption)},
            {"gst-launch", "_gst_launch", &recordbench::baselineArguments, true}};
}

// One of the compared recordings of a run.
struct Compared {
    const char* label;
    QStringList arguments;
    QString path;
    Measured* measured;
};

bool runComparison(const QTemporaryDir& folder, const Options& options)
{
    allowHugePagesInChildren();
    Measured ours, engine, baseline;
    std::vector<std::pair<EngineRecording::Variant, Measured>> variants;
    if (options.variants)
        for (const auto variant :
             {EngineRecording::Variant::noPreview, EngineRecording::Variant::noPlaythrough,
              EngineRecording::Variant::monitoring})
            variants.push_back({variant, Measured{}});
    for (int run = 0; run < options.runs; ++run) {
        const QString oursPath = folder.filePath(QStringLiteral("ours-%1.mov").arg(run));
        const QString baselinePath = folder.filePath(QStringLiteral("gst-launch-%1.mov").arg(run));
        const QString enginePath = folder.filePath(QStringLiteral("engine-%1.mov").arg(run));
        auto launch = recordbench::baselineArguments(baselinePath, options.seconds);
        if (!launch) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(launch.error().localizedDescription()));
            return false;
        }
        if (run == 0)
            std::printf("baseline: %s\n", qPrintable(launch->join(QLatin1Char(' '))));
        // On this kind of host a recording costs less the later it comes in a run, so each of the three
        // takes the first place in turn.
        std::vector<Compared> compared{
            {"ours", sessionArguments(oursPath, options.seconds), oursPath, &ours},
            {"engine", sessionArguments(enginePath, options.seconds, EngineOption), enginePath, &engine},
            {"gst-launch", *launch, baselinePath, &baseline}};
        std::rotate(compared.begin(), compared.begin() + run % int(compared.size()), compared.end());
        for (const Compared& recording : compared) {
            const auto usage = measure(recording.label, recording.arguments, recording.path, options.seconds);
            if (!usage)
                return false;
            recording.measured->add(*usage);
        }
        for (auto& [variant, measured] : variants) {
            const QByteArray label = ("engine-" + EngineRecording::name(variant)).toLatin1();
            const auto usage = measure(label.constData(),
                                       sessionArguments(enginePath, options.seconds, EngineOption, variant),
                                       enginePath, options.seconds);
            if (!usage)
                return false;
            measured.add(*usage);
        }
        if (run == 0)
            std::printf("record_video_kbps_ours: %.0f\nrecord_video_kbps_gst_launch: %.0f\n",
                        recordbench::videoKbps(oursPath), recordbench::videoKbps(baselinePath));
        QFile::remove(oursPath);
        QFile::remove(enginePath);
        QFile::remove(baselinePath);
    }
    const double recorded = double(options.seconds) * options.runs;
    std::printf("record_cpu_s_per_s_ours: %.3f\n", ours.cpuSeconds / recorded);
    std::printf("record_cpu_s_per_s_gst_launch: %.3f\n", baseline.cpuSeconds / recorded);
    std::printf("record_peak_rss_mb_ours: %.1f\n", ours.peakResidentMb);
    std::printf("record_peak_rss_mb_gst_launch: %.1f\n", baseline.peakResidentMb);
    std::printf("record_cpu_ratio: %.3f\n", ours.cpuSeconds / baseline.cpuSeconds);
    std::printf("record_cpu_s_per_s_engine: %.3f\n", engine.recordingCpuSeconds() / recorded);
    std::printf("record_peak_rss_mb_engine: %.1f\n", engine.peakResidentMb);
    std::printf("record_cpu_ratio_engine: %.3f\n", engine.recordingCpuSeconds() / baseline.cpuSeconds);
    std::printf("record_cpu_ratio_engine_with_setup: %.3f\n", engine.cpuSeconds / baseline.cpuSeconds);
    std::printf("record_frames_kept_percent_ours: %.1f\n", ours.framesKeptPercent(recorded));
    std::printf("record_frames_kept_percent_engine: %.1f\n", engine.framesKeptPercent(recorded));
    std::printf("record_frames_kept_percent_gst_launch: %.1f\n", baseline.framesKeptPercent(recorded));
    for (const auto& [variant, measured] : variants) {
        const QByteArray suffix =
            EngineRecording::name(variant).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
        std::printf("record_cpu_s_per_s_engine_%s: %.3f\n", suffix.constData(),
                    measured.recordingCpuSeconds() / recorded);
        std::printf("record_peak_rss_mb_engine_%s: %.1f\n", suffix.constData(), measured.peakResidentMb);
        std::printf("record_cpu_ratio_engine_%s: %.3f\n", suffix.constData(),
                    measured.recordingCpuSeconds() / baseline.cpuSeconds);
    }
    return true;
}

bool runQuality(const QTemporaryDir& folder, int seconds)
{
    const auto quality = recordbench::measurePictureQuality(folder.path(), seconds);
    if (!quality) {
        std::fprintf(stderr, "quality: %s\n", qPrintable(quality.error().localizedDescription()));
        return false;
    }
    std::printf("record_ssim: %.4f\nrecord_ssim_video_kbps: %.0f\n", quality->ssim, quality->videoKbps);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == EngineOption) {
        // The engine's windows-free side still runs on a GUI application (the system-audio panel).
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return recordWithEngine(QCoreApplication::arguments());
    }
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments[1] == QLatin1String(SessionOption))
        return recordSession(arguments);

    // Builds the plugin registry once, before either child is measured.
    MediaFramework::initialize();
    const Options options = parseOptions(arguments);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::vector<LongRecording> recordings = longRecordings();
    if (!options.longOnly.isEmpty() &&
        std::none_of(recordings.begin(), recordings.end(), [&](const LongRecording& recording) {
            return options.longOnly == QLatin1String(recording.label);
        })) {
        std::fprintf(stderr, "--long-only takes ours, engine or gst-launch, not %s\n",
                     qPrintable(options.longOnly));
        return 2;
    }
    if (options.longMinutes > 0)
        for (const LongRecording& recording : recordings)
            if ((options.longOnly.isEmpty() || options.longOnly == QLatin1String(recording.label)) &&
                !runLong(folder, options.longMinutes, recording))
                return 1;
    if (options.seconds > 0 && !runComparison(folder, options))
        return 1;
    if (options.qualitySeconds > 0 && !runQuality(folder, options.qualitySeconds))
        return 1;
    return 0;
}
