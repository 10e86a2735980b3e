/*
 * Lets one start per bundle become the running instance, using a lock file and a local socket. The
 * lock decides who owns the bundle; the socket only carries the request to activate and its
 * answer. claim() alternates between asking over the socket and trying the lock, and whoever gets
 * the lock listens. Each accepted connection becomes a Peer that is read when its notifier fires,
 * then answered and dropped.
 */
#include "app/RunningInstance.h"

#include "app/SessionLogging.h"
#include "platform/core/ApplicationInstance.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/LocalServer.h"
#include "platform/core/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

using platform::ApplicationInstance;

namespace {
// Passed to readLine() on both ends, so the activation message and the answer must both fit.
constexpr qint64 maximumMessageLength = 64;
constexpr unsigned long claimRetryMs = 20;
// Our own answer, so that a later start knows it was heard before it ends.
const QByteArray activatedAnswer = QByteArrayLiteral("activated\n");
} // namespace

struct RunningInstance::Peer {
    explicit Peer(platform::LocalSocket connected)
        : socket(std::move(connected))
        , notifier(std::make_unique<QSocketNotifier>(socket.descriptor(), QSocketNotifier::Read))
    {}

    // The order of these two members matters: the notifier is made from the socket's descriptor,
    // and members are destroyed in reverse, so the notifier goes before the socket it watches.
    platform::LocalSocket socket;
    std::unique_ptr<QSocketNotifier> notifier;
};

RunningInstance::RunningInstance(const QString& bundlePath, QObject* parent)
    : QObject(parent)
{
    // Without a path m_socketPath stays empty, and the methods that need the socket test for that
    // before doing anything.
    if (const auto path = ApplicationInstance::socketPath(platform::Bundle(bundlePath)))
        m_socketPath = *path;
    else
        qCWarning(lcSession) << "No runtime folder for the instance socket; every start is a new instance";
}

RunningInstance::~RunningInstance() = default;

bool RunningInstance::activateRunningInstance(int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    // One deadline covers connecting, writing and reading. If connecting takes 1000 of 3000 ms,
    // about 2000 ms remain for the other two together.
    const QDeadlineTimer deadline(timeoutMs);
    const auto remaining = [&] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    auto socket = platform::LocalSocket::connectTo(m_socketPath, timeoutMs);
    if (!socket || !socket.value().writeAll(ApplicationInstance::activationMessage(), remaining()))
        return false;
    const auto answer = socket.value().readLine(maximumMessageLength, remaining());
    return answer && answer.value() == activatedAnswer;
}

RunningInstance::Claim RunningInstance::claim(int timeoutMs)
{
    if (m_socketPath.isEmpty())
        return Claim::failed;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Asking comes before locking, so a healthy running instance is activated. The minimum of
        // 1 ms gives even a claim without time left one attempt.
        if (activateRunningInstance(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return Claim::activatedRunningInstance;
        // The kernel releases the lock when its holder exits or crashes, so getting it means that
        // no other instance is alive.
        if (lockInstance())
            return listenLocked() ? Claim::becameRunningInstance : Claim::failed;
        if (deadline.hasExpired()) {
            qCWarning(lcSession) << "Another start holds the instance lock but does not answer";
            return Claim::failed;
        }
        // The holder may be between taking the lock and listening, so a short pause gives it time
        // before the next attempt.
        QThread::msleep(claimRetryMs);
    }
}

bool RunningInstance::lockInstance()
{
    // Lets listen() be called again by an instance that already holds the lock.
    if (m_lock)
        return true;
    const QByteArray path = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold
    // the lock after this process has ended.
    auto lock = std::make_unique<platform::FileDescriptor>(
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock->get() < 0) {
        qCWarning(lcSession) << "The instance lock cannot be opened:" << strerror(errno);
        return false;
    }
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK is the ordinary case of another holder, so it is not logged.
        if (errno != EWOULDBLOCK)
            qCWarning(lcSession) << "The instance lock cannot be taken:" << strerror(errno);
        return false;
    }
    // Stored only once the lock is taken, so a non-null m_lock means that it is held; closing the
    // descriptor would release it.
    m_lock = std::move(lock);
    return true;
}

bool RunningInstance::listen()
{
    // Unlike claim(), this neither asks a running instance to activate nor waits for the lock.
    if (m_socketPath.isEmpty() || !lockInstance())
        return false;
    return listenLocked();
}

bool RunningInstance::listenLocked()
{
    // Requires the lock, as it may remove the socket file. The signal is connected before
    // listening so that no early connection is missed.
    m_server = std::make_unique<platform::LocalServer>();
    connect(m_server.get(), &platform::LocalServer::newConnection, this, &RunningInstance::acceptConnections);
    if (m_server->listen(m_socketPath))
        return true;
    // The lock is ours, so no instance lives behind the socket: a crashed one left it behind.
    platform::LocalServer::removeServer(m_socketPath);
    const platform::Status listening = m_server->listen(m_socketPath);
    if (listening)
        return true;
    qCWarning(lcSession) << "The instance socket cannot be listened on:"
                         << listening.error().localizedDescription();
    // The lock is kept, so a later listen() goes straight to the socket.
    m_server.reset();
    return false;
}

void RunningInstance::acceptConnections()
{
    while (auto socket = m_server->nextPendingConnection()) {
        // The handler keeps a reference to the peer. A std::list leaves its elements in place
        // while others are added or removed, which a vector would not.
        Peer& peer = m_peers.emplace_back(std::move(*socket));
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, &peer] { readFrom(peer); });
    }
}

void RunningInstance::readFrom(Peer& peer)
{
    // With a timeout of 0 the main thread does not wait for a slow sender; the notifier calls
    // again when more arrives.
    const auto message = peer.socket.readLine(maximumMessageLength, 0);
    if (message && !message.value())
        return; // more to come
    if (!message) {
        drop(peer); // gone, or more than a message
        return;
    }
    if (*message.value() != ApplicationInstance::activationMessage()) {
        qCInfo(lcSession) << "An unknown message on the instance socket is ignored";
        drop(peer);
        return;
    }
    // An opener that does not wait for the answer has closed already.
    if (const platform::Status answered = peer.socket.writeAll(activatedAnswer, 1000); !answered)
        qCDebug(lcSession) << "The start that asked to activate us did not take the answer:"
                           << answered.error().localizedDescription();
    // The answer goes out before the signal, so the other start need not wait for the activation
    // work. The signal follows even when the answer could not be delivered.
    drop(peer);
    emit activationRequested();
}

void RunningInstance::drop(const Peer& peer)
{
    // Later: the peer's notifier may be the one emitting now.
    QMetaObject::invokeMethod(
        this,
        [this, gone = &peer] {
            m_peers.remove_if([gone](const Peer& candidate) { return &candidate == gone; });
        },
        Qt::QueuedConnection);
    // Disabled at once, so the peer is not read again before the queued removal runs.
    peer.notifier->setEnabled(false);
}
