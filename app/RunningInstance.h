#pragma once

#include <QObject>
#include <QString>
#include <list>
#include <memory>

class QSocketNotifier;

namespace platform {
class FileDescriptor;
class LocalServer;
class LocalSocket;
} // namespace platform

// One instance per application bundle. The first start listens on the bundle's local socket
// (platform::ApplicationInstance); a later start of the same bundle connects, asks the running one to
// activate and learns that it did, so that it can end. The instance holds a lock beside the socket for
// its life: a start that cannot reach a running instance but finds the lock held knows that one is
// starting, never takes its socket away, and asks it again.
//
// Threads: main thread only; activationRequested() is emitted there.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim { activatedRunningInstance, becameRunningInstance, failed };

    explicit RunningInstance(const QString& bundlePath, QObject* parent = nullptr);
    ~RunningInstance() override;

    // Asks a running instance of the bundle to activate; true when one answered that it did.
    bool activateRunningInstance(int timeoutMs = 3000) const;
    // Becomes the bundle's running instance; false when another instance holds the lock (its socket is
    // left alone) or the socket cannot be made (logged).
    bool listen();
    // A start: activates the running instance, or becomes it, asking again while another start holds
    // the lock without answering yet, until the time is up.
    Claim claim(int timeoutMs = 3000);
    QString socketPath() const { return m_socketPath; }

signals:
    void activationRequested();

private:
    struct Peer;

    void acceptConnections();
    void readFrom(Peer& peer);
    void drop(const Peer& peer);
    bool lockInstance();
    bool listenLocked();

    QString m_socketPath;
    std::unique_ptr<platform::FileDescriptor> m_lock;
    std::unique_ptr<platform::LocalServer> m_server;
    std::list<Peer> m_peers; // connected, their message not read yet
};
