// ZQUpdatePrivilegedHelper: the one program the update framework runs as root, through pkexec and its
// polkit action. Usage: ZQUpdatePrivilegedHelper <new bundle> <installed bundle>, run by the per-user
// installer once the application has ended. It answers "ready" on its standard output, installs the
// update (ZQUpdatePrivilegedSwap) and reports on the same output (ZQUpdatePrivilegedReport): its log
// entries and, after a refusal, the reason; it ends with status 0 when the update is installed, 1 when
// not. It relaunches nothing: the installer, running as the user, does that.
// Or: ZQUpdatePrivilegedHelper --move <running bundle> <destination bundle>, which answers "ready",
// copies the bundle into the system Applications folder (ZQUpdatePrivilegedMove) and ends with status 0
// when it is in place, 1 when not; nothing is relaunched or run.

#include "platform/security/PrivilegedRunner.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdatePrivilegedReport.h"
#include "update-installer/privileged/ZQUpdatePrivilegedMove.h"
#include "update-installer/privileged/ZQUpdatePrivilegedSwap.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace {

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void systemLog(const QString& text)
{
    syslog(LOG_NOTICE, "%s", text.toUtf8().constData());
}

// After "ready" the installer that ran the helper hears of every step too.
void reportedLog(const QString& text)
{
    systemLog(text);
    report(ZQUpdatePrivilegedReport::logLine(text));
}

std::optional<uid_t> invokingUser()
{
    const char* text = getenv("PKEXEC_UID");
    const std::optional<pid_t> value =
        text ? ZQUpdateInstallerArguments::parseProcessIdentifier(QString::fromLatin1(text)) : std::nullopt;
    if (!value)
        return std::nullopt;
    return uid_t(*value);
}

// The caller waits for this line: the authentication has passed.
void answerReady()
{
    // A caller that stops reading does not end the work half done.
    std::signal(SIGPIPE, SIG_IGN);
    report(QByteArray(platform::PrivilegedRunner::ReadyLine) + '\n');
}

// The move's caller reads nothing past "ready".
void silenceOutput()
{
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
        dup2(null, STDOUT_FILENO);
}

bool isCleanAbsolutePath(const QString& path)
{
    return QFileInfo(path).isAbsolute() && QDir::cleanPath(path) == path;
}

int moveIntoApplications(const QStringList& arguments)
{
    const std::optional<ZQUpdatePrivilegedMove::Request> request =
        ZQUpdatePrivilegedMove::parseArguments(arguments.mid(1));
    if (geteuid() != 0 || !invokingUser() || !request) {
        systemLog(QStringLiteral("ZQUpdatePrivilegedHelper: refused its command line"));
        return 2;
    }
    answerReady();
    silenceOutput();
    const ZQUpdatePrivilegedMove move(QStringLiteral(ZQUPDATE_SYSTEM_APPLICATIONS_FOLDER), systemLog,
                                      ZQUpdatePrivilegedSwap::checkRootOnlyFolder);
    return move.move(request->source, request->destination) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    openlog("ZQUpdatePrivilegedHelper", LOG_PID, LOG_AUTHPRIV);
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    if (arguments.size() > 1 && arguments.at(1) == ZQUpdatePrivilegedMove::Option)
        return moveIntoApplications(arguments);
    if (geteuid() != 0 || !invokingUser() || arguments.size() != 3 || !isCleanAbsolutePath(arguments.at(1)) ||
        !isCleanAbsolutePath(arguments.at(2))) {
        systemLog(QStringLiteral("ZQUpdatePrivilegedHelper: refused its command line"));
        return 2;
    }
    answerReady();
    const ZQUpdatePrivilegedSwap swap(reportedLog, ZQUpdatePrivilegedSwap::checkRootOnlyFolder);
    const platform::Status installed = swap.install(arguments.at(1), arguments.at(2));
    if (!installed) {
        report(ZQUpdatePrivilegedReport::refusalLine(installed.error().localizedFailureReason()));
        return 1;
    }
    return 0;
}
