#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace platform {

// Runs one fixed helper program as the administrator through pkexec (a polkit action names the helper's
// path and asks for the administrator's password). Only an argument list reaches it, never a shell or
// this process's environment. The helper must be installed root-owned, with no folder on its path and
// not itself writable by anybody but root; otherwise, or without a root-owned pkexec, the runner is
// unavailable and nothing is started.
//
// The helper answers "ready" on its standard output once it runs authorised; launch() waits for that
// line (the password dialog runs meanwhile), so a refused or cancelled authentication is a failure
// and a started helper goes on by itself after this process ends.
//
// Threads: any thread; launch() blocks the calling thread while the user answers the dialog.
class PrivilegedRunner {
public:
    static constexpr const char* ReadyLine = "ready";

    explicit PrivilegedRunner(QString helperPath, QString pkexecPath = QStringLiteral("/usr/bin/pkexec"));
    virtual ~PrivilegedRunner() = default;

    QString helperPath() const { return m_helperPath; }
    // Why the helper may not be run, or success.
    virtual Status checkAvailable() const;
    bool isAvailable() const { return checkAvailable().ok(); }
    virtual Status launch(const QStringList& arguments);

    // How a helper that was run to its end ended: its exit status and what it wrote on its standard
    // output after the "ready" line (at most OutputLimit bytes).
    struct Finished {
        int exitStatus = 0;
        QByteArray output;
    };
    static constexpr qsizetype OutputLimit = 64 * 1024;
    // Like launch(), and then waits for the helper to end. A refused or cancelled authentication (no
    // "ready") is a failure.
    virtual Result<Finished> run(const QStringList& arguments);

    // Root-owned and writable by root alone, the file and every folder above it; no symbolic link.
    static Status checkRootOwned(const QString& path);

private:
    struct Started {
        pid_t pid = 0;
        bool ready = false;
        int output = -1; // the read end of the helper's standard output, for run()
    };
    Result<Started> start(const QStringList& arguments, bool keepOutput);

    QString m_helperPath;
    QString m_pkexecPath;
};

} // namespace platform
