// ZQUpdateLauncher: waits until its parent, the application, has ended, then opens the application
// bundle again. Usage: ZQUpdateLauncher <pid> <bundle path> <"debug" or "">.

#include "platform/ui/Workspace.h"

#include <QCoreApplication>
#include <QString>
#include <syslog.h>
#include <unistd.h>

namespace {

// A decimal number, or 0 for anything else (as the caller's contract reads).
pid_t parseProcessIdentifier(const char* text)
{
    pid_t value = 0;
    for (const char* character = text; *character; ++character) {
        if (*character < '0' || *character > '9' || value > 100000000)
            return 0;
        value = value * 10 + (*character - '0');
    }
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    // Opening an application may talk to its running instance over a local socket.
    QCoreApplication application(argc, argv);
    const bool debug = QString::fromUtf8(argv[3]) == u"debug";
    const pid_t pid = parseProcessIdentifier(argv[1]);
    if (debug)
        syslog(LOG_NOTICE, "ZQUpdateLauncher is waiting for app to terminate...");
    // Once the parent has ended this process is reparented, which ends the wait; no pid reuse can fool it.
    while (pid != 0 && getppid() == pid)
        sleep(1);
    if (debug)
        syslog(LOG_NOTICE, "ZQUpdateLauncher will launch %s", argv[2]);
    if (const platform::Status opened = platform::Workspace::openApplication(QString::fromUtf8(argv[2]));
        !opened)
        syslog(LOG_NOTICE, "ZQUpdateLauncher could not open %s", argv[2]);
    return 0;
}
