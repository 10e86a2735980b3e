// The time from starting the application to its session window's first paint, with the test camera
// and a private sound server, against the same time for a minimal Qt Widgets window; medians of several
// runs of each, and the application's idle memory. The last line is "launch_ratio: <ours/minimal>".
//
// The application's launch steps (its "qmo.app.launch" logging category, turned on here) are printed
// as a table: the median time of each step since the process started.
//
// Usage: LaunchBenchmark [--runs N]   (7 by default; Qt's offscreen platform unless DISPLAY is set)
#include "bench/support/Median.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <time.h>
#include <vector>

namespace {

// The monotonic clock has the same origin for all processes, so launch() can subtract its own
// reading from the time that a launched program wrote down.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// True only for a program that started, ended by itself within 60 seconds and returned 0.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Resident memory of a process in MB, from /proc.
double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS: 51200 kB" the text after the colon is trimmed and cut at the space, and 51200 /
    // 1024 gives 50 MB. A status without that line gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The outcome of one start that painted. idleMB stays 0 when the memory was not measured.
struct Launch {
    double milliseconds = 0;
    double idleMB = 0;
    // Each launch step with its time since the process started, in the order reached.
    std::vector<std::pair<QString, double>> steps;
};

// The "launch step <name> at <ns>" lines of the application's log, as milliseconds since `start`.
std::vector<std::pair<QString, double>> launchSteps(const QByteArray& log, qint64 start)
{
    // Not anchored at the front, so whatever the logging puts before the words is skipped; the
    // step's name may contain spaces.
    static const QRegularExpression line(QStringLiteral("launch step (.+) at (-?\\d+)$"));
    std::vector<std::pair<QString, double>> steps;
    for (const QByteArray& text : log.split('\n')) {
        const auto match = line.match(QString::fromUtf8(text).trimmed());
        // With a start of 5,000,000,000 ns, a step logged at 5,120,000,000 ns counts as 120 ms.
        if (match.hasMatch())
            steps.emplace_back(match.captured(1), double(match.captured(2).toLongLong() - start) / 1e6);
    }
    return steps;
}

// Sets up the bundle copy, the sound server and the environment once in prepare(), which has to
// succeed before a launch. The launches share them, and the destructor stops the server.
class Bench {
public:
    explicit Bench(const QString& folder)
        : m_folder(folder)
    {}

    bool prepare()
    {
        const QString bundle = QDir(m_folder).filePath("Quillmote Orvanta.app");
        // The copy is what gets changed below, so the build's own bundle stays as it was; -a keeps
        // its links and permissions.
        if (!run("cp", {"-a", QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app"), bundle}))
            return false;
        m_probe = bundle + "/Contents/MacOS/quillmote-orvanta";
        const QString module = bundle + "/Contents/Frameworks/libQuillmoteEngine.so";
        // QFile::copy() does not overwrite, so the copied engine has to be removed before the
        // probe library can take its place.
        if (!QFile::remove(module) ||
            !QFile::copy(QStringLiteral(QMO_BUILD_DIR "/bench/launch/libLaunchProbeEngine.so"), module))
            return false;
        // Set before the server is started, so that the destructor runs the stop script even when
        // the start fails.
        m_pulse = QDir(m_folder).filePath("pulse");
        if (!run("bash", {QStringLiteral(QMO_SOURCE_DIR "/tests/support/pulse-server.sh"), "start", m_pulse}))
            return false;
        for (const char* name : {"config", "cache", "state", "runtime"}) {
            QDir().mkpath(QDir(m_folder).filePath(name));
            // A runtime directory has to be accessible to its owner only, and Qt warns about one
            // that is not.
            QFile::setPermissions(QDir(m_folder).filePath(name),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        // With DISPLAY set, the choice of platform is left to the inherited environment.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("XDG_CONFIG_HOME", QDir(m_folder).filePath("config"));
        m_environment.insert("XDG_CACHE_HOME", QDir(m_folder).filePath("cache"));
        m_environment.insert("XDG_STATE_HOME", QDir(m_folder).filePath("state"));
        m_environment.insert("XDG_RUNTIME_DIR", QDir(m_folder).filePath("runtime"));
        // This registry file lasts across the launches, so a later start can use what an earlier
        // one wrote.
        m_environment.insert("GST_REGISTRY", QDir(m_folder).filePath("gst-registry.bin"));
        // Read last, so the server's variables replace any of the same name set above.
        QFile serverEnv(m_pulse + "/server.env");
        if (!serverEnv.open(QIODevice::ReadOnly))
            return false;
        // Only the first "=" separates: "A=b=c" sets A to "b=c". Lines without one, or that begin
        // with one, are skipped.
        for (const QByteArray& line : serverEnv.readAll().split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                m_environment.insert(QString::fromUtf8(line.left(equals)),
                                     QString::fromUtf8(line.mid(equals + 1)));
        return true;
    }

    ~Bench()
    {
        // The path is still empty when prepare() gave up before it reached the server.
        if (!m_pulse.isEmpty())
            run("bash", {QStringLiteral(QMO_SOURCE_DIR "/tests/support/pulse-server.sh"), "stop", m_pulse});
    }

    std::optional<Launch> launchOurs(bool measureMemory) { return launch(m_probe, measureMemory); }
    std::optional<Launch> launchMinimal()
    {
        return launch(QStringLiteral(QMO_BUILD_DIR "/bench/launch/MinimalWindow"), false);
    }

private:
    // Both programs are started and timed by this one method, so its own overhead is the same on
    // either side of the ratio. Gives nothing when no first paint was seen.
    std::optional<Launch> launch(const QString& program, bool measureMemory)
    {
        const QString mark = QDir(m_folder).filePath("first-paint");
        // A mark left by the launch before would be taken for this one's paint.
        QFile::remove(mark);
        QProcessEnvironment environment = m_environment;
        environment.insert("QMO_FIRST_PAINT_FILE", mark);
        environment.insert("QT_LOGGING_RULES", "qmo.app.launch.debug=true");
        const QString log = QDir(m_folder).filePath("launch.log");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(log);
        process.setStandardOutputFile(QProcess::nullDevice());
        // Taken just before the start, so creating the process counts towards the launch.
        const qint64 start = monotonicNs();
        process.start(program, {});
        std::optional<qint64> painted;
        QElapsedTimer deadline;
        deadline.start();
        // Looks for the mark about every half millisecond, for up to 60 seconds. The pause does
        // not blur the result, since the time comes from the file and not from when it was
        // noticed.
        while (!painted && deadline.elapsed() < 60'000 && process.state() != QProcess::NotRunning) {
            QFile file(mark);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                // The newline shows that the number is complete; a half-written one is read again
                // in the next round.
                if (text.endsWith('\n'))
                    painted = text.trimmed().toLongLong();
            }
            if (!painted)
                QThread::usleep(500);
        }
        Launch result;
        if (painted)
            result.milliseconds = double(*painted - start) / 1e6;
        // The paint time is already fixed, so this wait adds nothing to it.
        if (painted && measureMemory) {
            QThread::sleep(3); // idle with the preview running
            result.idleMB = residentMB(process.processId());
        }
        ::kill(pid_t(process.processId()), SIGTERM); // the application's own quit road
        // The process must be gone before this method goes on, so that it does not disturb the
        // next launch and its log is complete when read. One that has not quit after 20 seconds is
        // killed.
        if (!process.waitForFinished(20'000)) {
            process.kill();
            process.waitForFinished();
        }
        if (!painted)
            return std::nullopt;
        // QProcess empties the file at each start by default, so it holds the lines of this launch
        // alone.
        QFile logFile(log);
        if (logFile.open(QIODevice::ReadOnly)) {
            const QByteArray text = logFile.readAll();
            result.steps = launchSteps(text, start);
            // The rest of the log is the application's own: pass it on.
            for (const QByteArray& line : text.split('\n'))
                if (!line.isEmpty() && !line.contains("launch step "))
                    std::fprintf(stderr, "%s\n", line.constData());
        }
        return result;
    }

    QString m_folder;
    QString m_probe;
    QString m_pulse;
    QProcessEnvironment m_environment;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    int runs = 7;
    const QStringList arguments = application.arguments();
    // A value that is not a number reads as 0 and becomes 1 run; "--runs" as the last argument
    // leaves the 7.
    if (const qsizetype at = arguments.indexOf("--runs"); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());

    // Declared before the bench and so destroyed after it: the server is stopped while its folder
    // still exists.
    QTemporaryDir folder;
    Bench bench(folder.path());
    if (!bench.prepare()) {
        std::fprintf(stderr, "launch: the bundle copy or the sound server could not be prepared\n");
        return 1;
    }
    // One start of each first: the plugin registry scan and the disk cache are no part of a launch.
    bench.launchOurs(false);
    bench.launchMinimal();

    std::vector<double> ours;
    std::vector<double> minimal;
    std::vector<double> memory;
    std::vector<QString> stepOrder;
    std::map<QString, std::vector<double>> stepTimes;
    // The two programs take turns, so a change in the machine's load during the benchmark touches
    // both sets of times.
    for (int i = 0; i < runs; ++i) {
        const auto our = bench.launchOurs(true);
        const auto floor = bench.launchMinimal();
        // One launch without a paint ends the benchmark, so the medians always cover the full
        // number of runs.
        if (!our || !floor) {
            std::fprintf(stderr, "launch: a run never painted its window\n");
            return 1;
        }
        ours.push_back(our->milliseconds);
        minimal.push_back(floor->milliseconds);
        memory.push_back(our->idleMB);
        for (const auto& [step, milliseconds] : our->steps) {
            // The map sorts by name, so this list keeps the order in which the steps were first
            // seen. A step missing from some runs gets its median from the others.
            if (!stepTimes.contains(step))
                stepOrder.push_back(step);
            stepTimes[step].push_back(milliseconds);
        }
        std::printf("run %d: ours %.1f ms, minimal %.1f ms, ours idle %.1f MB\n", i + 1, our->milliseconds,
                    floor->milliseconds, our->idleMB);
    }
    std::printf("| launch step | ms since start (median) |\n|---|---|\n");
    for (const QString& step : stepOrder)
        std::printf("| %s | %.1f |\n", qPrintable(step), qmobench::median(stepTimes[step]));
    const double oursMedian = qmobench::median(ours);
    const double minimalMedian = qmobench::median(minimal);
    std::printf("launch_ms_ours: %.1f\n", oursMedian);
    std::printf("launch_ms_minimal: %.1f\n", minimalMedian);
    std::printf("idle_rss_mb_ours: %.1f\n", qmobench::median(memory));
    // The ratio is taken between the two medians, not run by run: 300 ms against 120 ms prints
    // 2.50.
    std::printf("launch_ratio: %.2f\n", oursMedian / minimalMedian);
    return 0;
}
