#include "app/RunningInstance.h"

#include "app/SessionLogging.h"
#include "platform/core/ApplicationInstance.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

using platform::ApplicationInstance;

namespace {
constexpr qint64 maximumMessageLength = 64;
constexpr unsigned long claimRetryMs = 20;
// Our own answer, so that a later start knows it was heard before it ends.
const QByteArray activatedAnswer = QByteArrayLiteral("activated\n");
} // namespace

RunningInstance::RunningInstance(const QString& bundlePath, QObject* parent)
    : QObject(parent)
{
    if (const auto path = ApplicationInstance::socketPath(platform::Bundle(bundlePath)))
        m_socketPath = *path;
    else
        qCWarning(lcSession) << "No runtime folder for the instance socket; every start is a new instance";
}

RunningInstance::~RunningInstance()
{
    if (m_server)
        m_server->close();
}

bool RunningInstance::activateRunningInstance(int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ApplicationInstance::activationMessage());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
    }
    return socket.readLine(maximumMessageLength) == activatedAnswer;
}

RunningInstance::Claim RunningInstance::claim(int timeoutMs)
{
    if (m_socketPath.isEmpty())
        return Claim::failed;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (activateRunningInstance(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return Claim::activatedRunningInstance;
        if (lockInstance())
            return listenLocked() ? Claim::becameRunningInstance : Claim::failed;
        if (deadline.hasExpired()) {
            qCWarning(lcSession) << "Another start holds the instance lock but does not answer";
            return Claim::failed;
        }
        QThread::msleep(claimRetryMs);
    }
}

bool RunningInstance::lockInstance()
{
    if (m_lock)
        return true;
    const QByteArray path = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    auto lock = std::make_unique<platform::FileDescriptor>(
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock->get() < 0) {
        qCWarning(lcSession) << "The instance lock cannot be opened:" << strerror(errno);
        return false;
    }
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            qCWarning(lcSession) << "The instance lock cannot be taken:" << strerror(errno);
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

bool RunningInstance::listen()
{
    if (m_socketPath.isEmpty() || !lockInstance())
        return false;
    return listenLocked();
}

bool RunningInstance::listenLocked()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &RunningInstance::acceptConnection);
    if (m_server->listen(m_socketPath))
        return true;
    // The lock is ours, so no instance lives behind the socket: a crashed one left it behind.
    QLocalServer::removeServer(m_socketPath);
    if (m_server->listen(m_socketPath))
        return true;
    qCWarning(lcSession) << "The instance socket cannot be listened on:" << m_server->errorString();
    m_server.reset();
    return false;
}

void RunningInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer(socket)] {
            if (!socket || !socket->canReadLine()) {
                if (socket && socket->bytesAvailable() > maximumMessageLength)
                    socket->abort();
                return;
            }
            const QByteArray message = socket->readLine(maximumMessageLength);
            if (message != ApplicationInstance::activationMessage()) {
                qCInfo(lcSession) << "An unknown message on the instance socket is ignored";
                socket->abort();
                return;
            }
            socket->write(activatedAnswer);
            socket->flush();
            emit activationRequested();
        });
    }
}
