#include "ChildProcess.h"

#include <QFile>
#include <cstdio>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PollInterval = std::chrono::milliseconds(50);

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A spawned child starts with the spawner's high-water mark of resident memory as its own peak (the
// kernel carries it over at exec), so a benchmark grown by the movies it has read would inflate every
// later child's figure: the variants measured 260-300 MB. Returning our free heap and lowering our mark
// to what is then resident leaves a start well below any recording's.
void lowerOwnPeakResidentMark()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        std::fprintf(stderr, "Cannot lower this process's peak resident mark: %s\n",
                     qPrintable(clearRefs.errorString()));
}

} // namespace

Result<ChildProcess::Usage> ChildProcess::run(const QStringList& arguments,
                                              std::chrono::seconds sampleInterval)
{
    std::vector<QByteArray> storage;
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    lowerOwnPeakResidentMark();
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
        return Error::fromErrno(error, QStringLiteral("Cannot start %1.").arg(arguments.first()));

    Usage usage;
    Clock::time_point nextSample = start + sampleInterval;
    int status = 0;
    rusage resources{};
    for (;;) {
        const pid_t done = wait4(pid, &status, sampleInterval.count() > 0 ? WNOHANG : 0, &resources);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return Error::fromErrno(errno, QStringLiteral("Cannot wait for %1.").arg(arguments.first()));
        if (sampleInterval.count() > 0 && Clock::now() >= nextSample) {
            usage.memory.push_back({secondsSince(start), residentMb(pid)});
            nextSample += sampleInterval;
        }
        if (sampleInterval.count() > 0)
            std::this_thread::sleep_for(PollInterval);
    }
    usage.wallSeconds = secondsSince(start);
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usage.cpuSeconds = seconds(resources.ru_utime) + seconds(resources.ru_stime);
    usage.peakResidentMb = double(resources.ru_maxrss) / 1024.0; // kilobytes on Linux
    return usage;
}

double ChildProcess::residentMb(int pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
