#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One instance per application bundle. The first start listens on the bundle's local socket
// (platform::ApplicationInstance); a later start of the same bundle connects, asks the running one to
// activate and learns that it did, so that it can end.
//
// Threads: main thread only; activationRequested() is emitted there.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    explicit RunningInstance(const QString& bundlePath, QObject* parent = nullptr);
    ~RunningInstance() override;

    // Asks a running instance of the bundle to activate; true when one answered that it did.
    bool activateRunningInstance(int timeoutMs = 3000) const;
    // Becomes the bundle's running instance; false (logged) when the socket cannot be made.
    bool listen();
    QString socketPath() const { return m_socketPath; }

signals:
    void activationRequested();

private:
    void acceptConnection();

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};
