/*
 * Passes the process id given as the only argument to AudioCompanion and exits with the status of
 * its run(); a missing, malformed or non-positive id prints the usage and gives 64.
 */
#include "audio-companion/AudioCompanion.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool valid = false;
    const qint64 pid = arguments.size() == 2 ? arguments[1].toLongLong(&valid) : 0;
    if (!valid || pid <= 0) {
        qWarning("usage: qmaudiobuddy <application process id>");
        return 64;
    }
    AudioCompanion companion(static_cast<pid_t>(pid));
    return companion.run();
}
