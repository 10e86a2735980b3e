/*
 * Starts a root-owned helper through pkexec and reads its standard output through a pipe. launch()
 * and run() both go through start(), which checks the installed files, spawns pkexec and blocks
 * until a first line arrives or the output ends. launch() then leaves a ready helper running,
 * while run() reads the remaining output and collects the exit status. A helper that did not
 * report ready is waited for in both, and its status chooses the reason in notStarted().
 */
#include "platform/security/PrivilegedRunner.h"

#include "platform/core/Format.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Refusals from the checks carry EPERM, while a helper that ended without its ready line gives
// EACCES, so callers can tell the two apart.
Error unavailable(const QString& reason)
{
    return Error(PosixErrorDomain, EPERM,
                 {{LocalizedDescriptionKey, QStringLiteral("Administrator rights are not available.")},
                  {LocalizedFailureReasonErrorKey, reason}});
}

// lstat looks at the link itself, so a link to a root-owned file is refused too. A mode of 0755
// passes; 0775 fails on the group's write bit.
Status checkOne(const QString& path, bool isFolder)
{
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return unavailable(format(QStringLiteral("%@ is not installed."), path));
    if (S_ISLNK(status.st_mode) || (isFolder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)))
        return unavailable(format(QStringLiteral("%@ is not a plain file or folder."), path));
    if (status.st_uid != 0)
        return unavailable(format(QStringLiteral("%@ is not owned by root."), path));
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return unavailable(format(QStringLiteral("%@ is writable by others than root."), path));
    return {};
}

// What pkexec keeps anyway, and what a polkit agent of the session may need.
std::vector<QByteArray> childEnvironment()
{
    std::vector<QByteArray> environment{QByteArrayLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin")};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL"})
        if (const char* value = getenv(name))
            environment.push_back(QByteArray(name) + '=' + value);
    return environment;
}

// The pointers borrow from the strings, which must outlive them unchanged; the closing null ends
// the list as posix_spawn expects.
std::vector<char*> pointersTo(std::vector<QByteArray>& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The helper's first line, or an empty text when it ended without one.
QByteArray readFirstLine(int descriptor)
{
    QByteArray line;
    char byte = 0;
    for (;;) {
        // Reads one byte at a time, so nothing after the newline is taken from the pipe and
        // readRest() gets the later output whole.
        const ssize_t count = read(descriptor, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || byte == '\n' || line.size() > 256)
            return line;
        line.append(byte);
    }
}

// The rest of the helper's output, up to the limit; beyond it the helper's writes are drained unread
// so that it never blocks on a full pipe.
QByteArray readRest(int descriptor, qsizetype limit)
{
    QByteArray output;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return output;
        // With a limit of 65536 and 65000 bytes held, a read of 4096 adds 536; later reads add 0.
        output.append(buffer, std::min<qsizetype>(count, std::max<qsizetype>(0, limit - output.size())));
    }
}

int exitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A helper killed by a signal follows the shell's convention: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Error notStarted(int code)
{
    return Error(
        PosixErrorDomain, EACCES,
        {{LocalizedDescriptionKey, QStringLiteral("The privileged helper did not start.")},
         {LocalizedFailureReasonErrorKey,
          code == 126 || code == 127 ? QStringLiteral("The authentication was refused or cancelled.")
                                     : format(QStringLiteral("The helper ended with status %d."), code)}});
}

} // namespace

PrivilegedRunner::PrivilegedRunner(QString helperPath, QString pkexecPath)
    : m_helperPath(std::move(helperPath))
    , m_pkexecPath(std::move(pkexecPath))
{}

Status PrivilegedRunner::checkRootOwned(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return unavailable(format(QStringLiteral("%@ is not an absolute path."), path));
    if (const Status file = checkOne(path, false); !file)
        return file;
    // For /usr/lib/x/helper this checks /usr/lib/x, /usr/lib, /usr and /. Whoever can write to a
    // folder can replace what lies in it, so the file's own mode is not enough.
    for (QDir folder = info.dir();; folder.cdUp()) {
        if (const Status status = checkOne(folder.path(), true); !status)
            return status;
        if (folder.isRoot())
            return {};
    }
}

Status PrivilegedRunner::checkAvailable() const
{
    if (const Status helper = checkRootOwned(m_helperPath); !helper)
        return helper;
    return checkRootOwned(m_pkexecPath);
}

Result<PrivilegedRunner::Started> PrivilegedRunner::start(const QStringList& arguments, bool keepOutput)
{
    if (const Status available = checkAvailable(); !available)
        return available.error();
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return Error::fromErrno(errno);
    // pkexec takes the helper's path first, then the helper's own arguments. No shell splits them,
    // so an argument with spaces stays whole.
    std::vector<QByteArray> argv{QFile::encodeName(m_pkexecPath), QFile::encodeName(m_helperPath)};
    for (const QString& argument : arguments)
        argv.push_back(argument.toUtf8());
    std::vector<QByteArray> environment = childEnvironment();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // None of this process's other descriptors reach the privileged side.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // Both pointer arrays are temporaries that last until the call returns. posix_spawn returns
    // its error number instead of setting errno.
    const int spawned = posix_spawn(&pid, argv.front().constData(), &actions, nullptr,
                                    pointersTo(argv).data(), pointersTo(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end, or reading would not see the end of the output
    // after the helper exits.
    close(pipe[1]);
    if (spawned != 0) {
        close(pipe[0]);
        return Error::fromErrno(spawned);
    }
    const QByteArray line = readFirstLine(pipe[0]);
    const bool ready = line == ReadyLine;
    // The caller takes over the read end here and must close it; in the other case output stays
    // -1.
    if (keepOutput && ready)
        return Started{pid, ready, pipe[0]};
    close(pipe[0]);
    return Started{pid, ready};
}

Status PrivilegedRunner::launch(const QStringList& arguments)
{
    const Result<Started> started = start(arguments, false);
    if (!started)
        return started.error();
    if (started->ready)
        return {};
    return notStarted(exitStatus(started->pid));
}

Result<PrivilegedRunner::Finished> PrivilegedRunner::run(const QStringList& arguments)
{
    const Result<Started> started = start(arguments, true);
    if (!started)
        return started.error();
    QByteArray output;
    if (started->output >= 0) {
        // Read before waiting: a helper blocked on a full pipe would not end, and exitStatus()
        // would wait for it forever.
        output = readRest(started->output, OutputLimit);
        close(started->output);
    }
    const int status = exitStatus(started->pid);
    if (!started->ready)
        return notStarted(status);
    return Finished{status, output};
}

} // namespace platform
