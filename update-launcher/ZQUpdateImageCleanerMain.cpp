// ZQUpdateImageCleaner: once the application that moved itself out of a disk image has ended, detaches
// the image and moves its file to the trash. Usage: ZQUpdateImageCleaner <pid> <loop device> <image file>.
// It waits for the process through a pidfd (no polling, no fixed pause, no pid reuse can fool it), runs
// udisksctl with argument lists (no shell), and trashes the image only when it was detached. Exit
// status 0 when the image went to the trash, 1 otherwise.

#include "platform/core/Process.h"
#include "platform/ui/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// A decimal process id, or 0 for anything else.
pid_t parseProcessIdentifier(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0 && value < 100000000 && QString::number(value) == text ? pid_t(value) : 0;
}

// Returns once the process has ended (at once when there is none).
bool waitForEnd(pid_t pid)
{
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd item{pidfd, POLLIN, 0};
    int result = 0;
    while ((result = poll(&item, 1, -1)) < 0 && errno == EINTR) {
    }
    close(pidfd);
    return result == 1;
}

bool runUdisks(const QString& udisks, const QString& verb, const QString& device)
{
    platform::Process process(udisks,
                              {verb, QStringLiteral("--no-user-interaction"), QStringLiteral("-b"), device});
    if (!process.launch().ok())
        return false;
    return process.waitUntilExit() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const pid_t pid = arguments.size() == 4 ? parseProcessIdentifier(arguments.at(1)) : 0;
    if (pid == 0 || !arguments.at(2).startsWith(QStringLiteral("/dev/")) ||
        !QFileInfo(arguments.at(3)).isAbsolute())
        return 1;
    const QString& device = arguments.at(2);
    const QString& image = arguments.at(3);
    if (!waitForEnd(pid)) {
        syslog(LOG_WARNING, "ZQUpdateImageCleaner could not wait for process %d", int(pid));
        return 1;
    }
    const QString udisks = QStandardPaths::findExecutable(QStringLiteral("udisksctl"));
    if (udisks.isEmpty() || !runUdisks(udisks, QStringLiteral("unmount"), device) ||
        !runUdisks(udisks, QStringLiteral("loop-delete"), device)) {
        syslog(LOG_WARNING, "ZQUpdateImageCleaner could not detach %s", qPrintable(device));
        return 1;
    }
    if (const platform::Status trashed = platform::Workspace::recycle(QUrl::fromLocalFile(image)); !trashed) {
        syslog(LOG_WARNING, "ZQUpdateImageCleaner could not trash %s: %s", qPrintable(image),
               qPrintable(trashed.error().localizedDescription()));
        return 1;
    }
    return 0;
}
