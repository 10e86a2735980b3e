#pragma once

#include "platform/core/Bundle.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <mutex>

// The application the framework updates: its bundle, names and versions, read once when made.
// host() may be called from any thread.
class ZQUPDATE_EXPORT ZQUpdateHost {
public:
    explicit ZQUpdateHost(const platform::Bundle& bundle);

    // The description of the running application, made on first use.
    static ZQUpdateHost& host();
    static ZQUpdateHost& currentHost() { return host(); }

    const platform::Bundle& bundle() const { return m_bundle; }
    QString systemVersionString() const { return m_systemVersionString; }
    QString name() const { return m_name; }
    QString version() const;
    void setVersion(const QString& version);
    QString displayVersion() const { return m_displayVersion; }

    // True on a read-only file system, and for a bundle under /usr, which the package manager owns.
    bool isRunningOnReadOnlyVolume() const;
    // Linux never runs an application from a relocated copy.
    bool isRunningTranslocated() const { return false; }
    // True when the process runs without a GUI application.
    bool isBackgroundApplication() const;

private:
    const platform::Bundle m_bundle;
    const QString m_systemVersionString;
    const QString m_name;
    mutable std::mutex m_versionMutex;
    QString m_version;
    const QString m_displayVersion;
};
