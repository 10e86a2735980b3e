#pragma once

#include "platform/core/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace platform {

// A child process started from an executable path and an argument list; never through a shell.
// A Process object is used from one thread. A child still running when its object goes away keeps
// running and is reaped in the background.
class Process {
public:
    Process() = default;
    Process(const QString& executable, const QStringList& arguments);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void setExecutable(const QString& path) { m_executable = path; }
    QString executable() const { return m_executable; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    QStringList arguments() const { return m_arguments; }
    // Replaces the whole environment of the child; without it the child inherits this process's.
    void setEnvironment(const QMap<QString, QString>& environment) { m_environment = environment; }
    void setWorkingDirectory(const QString& path) { m_workingDirectory = path; }

    // Starts the child. Fails with a POSIX error when the executable cannot be run or it was started before.
    Status launch();

    bool isRunning();
    pid_t processIdentifier() const { return m_pid; }
    // Waits for the child and gives its exit status, or 128 + the signal that ended it.
    int waitUntilExit();
    std::optional<int> terminationStatus() const { return m_status; }
    void terminate();

private:
    void recordExit(int waitStatus);
    void lostChild(int errorNumber);

    QString m_executable;
    QStringList m_arguments;
    std::optional<QMap<QString, QString>> m_environment;
    QString m_workingDirectory;
    pid_t m_pid = 0;
    std::optional<int> m_status;
};

} // namespace platform
