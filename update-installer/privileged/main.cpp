// ZQUpdatePrivilegedHelper: the one program the update framework runs as root, through pkexec and its
// polkit action. Usage: ZQUpdatePrivilegedHelper <pid> <new bundle> <installed bundle> [NAME=value...]
// where the names may only be the session's relaunch variables (platform::SessionEnvironment: display,
// language, input method, theme, scale, PATH, data folders), the session to relaunch in.
// It answers "ready" on its standard output, waits for the application to end, installs the update
// (ZQUpdatePrivilegedSwap) and, once it is installed, relaunches the application as the user who asked,
// never as root; a refused update is not relaunched.
// Or: ZQUpdatePrivilegedHelper --move <running bundle> <destination bundle>, which answers "ready",
// copies the bundle into the system Applications folder (ZQUpdatePrivilegedMove) and ends with status 0
// when it is in place, 1 when not; nothing is relaunched or run.

#include "platform/core/Bundle.h"
#include "platform/core/SessionEnvironment.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdateProcessWatch.h"
#include "update-installer/privileged/ZQUpdatePrivilegedMove.h"
#include "update-installer/privileged/ZQUpdatePrivilegedSwap.h"

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

void logLine(const QString& text)
{
    syslog(LOG_NOTICE, "%s", text.toUtf8().constData());
}

// The user's session variables for the relaunch, none that makes a program load code; the values
// reach only the program that runs as the user.
bool isAllowedSessionValue(const QString& name, const QString& value)
{
    if (!platform::SessionEnvironment::isRelaunchVariable(name) || value.contains(QChar(0)) ||
        value.contains(u'\n') || value.size() > 4096)
        return false;
    if (name == u"XAUTHORITY")
        return QFileInfo(value).isAbsolute();
    if (name == u"WAYLAND_DISPLAY")
        return !value.contains(u'/');
    return true;
}

std::optional<QMap<QString, QString>> sessionValues(const QStringList& assignments)
{
    QMap<QString, QString> values;
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(u'=');
        const QString name = assignment.left(equals);
        const QString value = assignment.mid(equals + 1);
        if (equals <= 0 || !isAllowedSessionValue(name, value))
            return std::nullopt;
        values.insert(name, value);
    }
    return values;
}

// In a child: becomes the user for good, then (as the user, so root never reads the bundle's
// information file) finds the bundle's executable and starts it in the user's session.
[[noreturn]] void execAsUser(uid_t uid, const QString& bundlePath, const QMap<QString, QString>& session)
{
    const passwd* user = getpwuid(uid);
    if (!user || initgroups(user->pw_name, user->pw_gid) != 0 || setgid(user->pw_gid) != 0 ||
        setuid(uid) != 0 || setuid(0) == 0 || getuid() != uid || geteuid() != uid)
        _exit(126);
    const std::optional<QString> executable = platform::Bundle(bundlePath).executablePath();
    if (!executable)
        _exit(127);
    QMap<QString, QString> environment = session;
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(user->pw_dir));
    environment.insert(QStringLiteral("USER"), QString::fromLocal8Bit(user->pw_name));
    environment.insert(QStringLiteral("LOGNAME"), QString::fromLocal8Bit(user->pw_name));
    if (!environment.contains(QStringLiteral("PATH")))
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    const QString runtime = QStringLiteral("/run/user/") + QString::number(uid);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"));
    std::vector<QByteArray> strings;
    for (auto item = environment.cbegin(); item != environment.cend(); ++item)
        strings.push_back((item.key() + u'=' + item.value()).toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& string : strings)
        envp.push_back(string.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(*executable);
    char* argv[] = {path.data(), nullptr};
    if (chdir(user->pw_dir) != 0)
        _exit(126);
    execve(path.constData(), argv, envp.data());
    _exit(127);
}

void relaunchAsUser(uid_t uid, const QString& bundlePath, const QMap<QString, QString>& session)
{
    if (uid == 0) {
        logLine(QStringLiteral("ZQUpdatePrivilegedHelper: the application is not relaunched"));
        return;
    }
    if (fork() == 0)
        execAsUser(uid, bundlePath, session);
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

// The caller reads this one line; nothing else reaches it.
void answerReady()
{
    // The application stops reading once it has the answer.
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
        dup2(null, STDOUT_FILENO);
}

int moveIntoApplications(const QStringList& arguments)
{
    const std::optional<ZQUpdatePrivilegedMove::Request> request =
        ZQUpdatePrivilegedMove::parseArguments(arguments.mid(1));
    if (geteuid() != 0 || !invokingUser() || !request) {
        logLine(QStringLiteral("ZQUpdatePrivilegedHelper: refused its command line"));
        return 2;
    }
    answerReady();
    const ZQUpdatePrivilegedMove move(QStringLiteral(ZQUPDATE_SYSTEM_APPLICATIONS_FOLDER), logLine,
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
    const std::optional<uid_t> uid = invokingUser();
    const std::optional<pid_t> pid = arguments.size() >= 4
                                         ? ZQUpdateInstallerArguments::parseProcessIdentifier(arguments.at(1))
                                         : std::nullopt;
    const std::optional<QMap<QString, QString>> session = sessionValues(arguments.mid(4));
    if (geteuid() != 0 || !uid || !pid || !session || !QFileInfo(arguments.at(2)).isAbsolute()) {
        logLine(QStringLiteral("ZQUpdatePrivilegedHelper: refused its command line"));
        return 2;
    }
    answerReady();
    const ZQUpdateProcessWatch watch(*pid);
    while (!watch.hasExited())
        sleep(1);
    const ZQUpdatePrivilegedSwap swap(logLine, ZQUpdatePrivilegedSwap::checkRootOnlyFolder);
    const platform::Status installed = swap.install(arguments.at(2), arguments.at(3));
    // After a refusal the bundle at the path may be anybody's: nothing of it is opened, let alone run.
    if (!installed)
        return 1;
    relaunchAsUser(*uid, arguments.at(3), *session);
    return 0;
}
