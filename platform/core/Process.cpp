/*
 * Starts a child with posix_spawn and tracks it through two fields: m_pid, zero until a launch
 * succeeds, and m_status, empty until the exit has been collected. isRunning() and waitUntilExit()
 * both collect through waitpid, which gives a child's status just once, so whichever sees the exit
 * first stores it for later calls. The pid is kept after the exit, which limits an object to one
 * successful launch.
 */
#include "platform/core/Process.h"

#include "platform/core/CoreLogging.h"
#include "platform/core/Format.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Owns the NUL-terminated strings and the pointer array that exec wants.
class CStringArray {
public:
    void append(const QString& text) { m_strings.push_back(text.toLocal8Bit()); }

    // Rebuilds the pointers on each call, so they cover every string appended so far, and stay
    // usable until the next call or append. With no strings the array is just the closing null,
    // which is how an empty environment is passed.
    char* const* data()
    {
        m_pointers.clear();
        for (QByteArray& string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_strings;
    std::vector<char*> m_pointers;
};

Error launchError(int errorNumber, const QString& executable)
{
    return Error::fromErrno(errorNumber,
                            format("The program \u201c%@\u201d could not be started.", executable));
}

} // namespace

Process::Process(const QString& executable, const QStringList& arguments)
    : m_executable(executable)
    , m_arguments(arguments)
{}

Process::~Process()
{
    // This check also reaps a child that has already ended, so the thread is needed just for one
    // still running.
    if (!isRunning())
        return;
    // Captures the pid by value because the object is gone by the time the wait returns. Without
    // this wait the ended child would remain a zombie.
    std::thread([pid = m_pid] {
        int status = 0;
        pid_t result = 0;
        do {
            result = waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            qCWarning(lcCore, "Process: pid %d could not be reaped: %s.", int(pid),
                      qPrintable(qt_error_string(errno)));
    }).detach();
}

Status Process::launch()
{
    // A failed launch leaves m_pid at zero, so it may be tried again after the settings are
    // changed.
    if (m_pid != 0)
        return launchError(EBUSY, m_executable);
    if (m_executable.isEmpty())
        return launchError(ENOENT, m_executable);

    // By convention the first argument is the program itself; the caller's arguments follow it.
    CStringArray argv;
    argv.append(m_executable);
    for (const QString& argument : m_arguments)
        argv.append(argument);

    CStringArray environment;
    if (m_environment) {
        for (auto it = m_environment->cbegin(); it != m_environment->cend(); ++it)
            environment.append(it.key() + u'=' + it.value());
    }

    // The directory change is an action carried out in the child, so this process's working
    // directory, which its threads share, is not touched.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray directory = m_workingDirectory.toLocal8Bit();
    if (!m_workingDirectory.isEmpty()) {
        if (const int failed = posix_spawn_file_actions_addchdir_np(&actions, directory.constData())) {
            posix_spawn_file_actions_destroy(&actions);
            return launchError(failed, m_executable);
        }
    }

    const QByteArray path = m_executable.toLocal8Bit();
    pid_t pid = 0;
    // posix_spawn returns the error number rather than setting errno, and takes the path as given
    // without searching PATH.
    const int result = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(),
                                   m_environment ? environment.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return launchError(result, m_executable);
    m_pid = pid;
    return {};
}

void Process::recordExit(int waitStatus)
{
    // An exit code of 3 is stored as 3; an end by SIGTERM, signal 15, is stored as 128 + 15 = 143.
    m_status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

bool Process::isRunning()
{
    if (m_pid == 0 || m_status)
        return false;
    int status = 0;
    // With WNOHANG, zero means the child has not ended. Its own pid means it has, and that this
    // call has reaped it.
    const pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == 0)
        return true;
    if (result == m_pid)
        recordExit(status);
    else
        lostChild(errno);
    return false;
}

// Gives -1 at once when nothing was launched; otherwise blocks unless the exit is already stored.
// A signal handler can interrupt the wait, so EINTR starts it again.
int Process::waitUntilExit()
{
    if (m_pid == 0)
        return -1;
    if (m_status)
        return *m_status;
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result == m_pid)
        recordExit(status);
    else
        lostChild(errno);
    return *m_status;
}

// Reached when waitpid fails, for instance because the child was reaped elsewhere. Storing -1
// counts the child as ended, so later calls return without waiting again.
void Process::lostChild(int errorNumber)
{
    qCWarning(lcCore, "Process: the exit of %s (pid %d) cannot be known: %s.", qPrintable(m_executable),
              int(m_pid), qPrintable(qt_error_string(errorNumber)));
    m_status = -1;
}

void Process::terminate()
{
    // The running check comes first because the system may reuse the pid of a reaped child, and
    // the signal would then reach a stranger. The call doesn't wait for the child to end.
    if (isRunning() && ::kill(m_pid, SIGTERM) != 0)
        qCWarning(lcCore, "Process: %s (pid %d) could not be asked to end: %s.", qPrintable(m_executable),
                  int(m_pid), qPrintable(qt_error_string(errno)));
}

} // namespace platform
