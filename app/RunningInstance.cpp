#include "app/RunningInstance.h"

#include "app/SessionLogging.h"
#include "platform/core/BundleInstanceSocket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

using platform::BundleInstanceSocket;

namespace {
constexpr qint64 maximumMessageLength = 64;
}

RunningInstance::RunningInstance(const QString& bundlePath, QObject* parent)
    : QObject(parent)
{
    const auto path = BundleInstanceSocket::path(bundlePath);
    if (path)
        m_socketPath = path.value();
    else
        qCWarning(lcSession) << "No place for the instance socket:" << path.error().localizedDescription();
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
    socket.write(BundleInstanceSocket::activateMessage);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
    }
    return socket.readLine(maximumMessageLength) == BundleInstanceSocket::activatedAnswer;
}

bool RunningInstance::listen()
{
    if (m_socketPath.isEmpty())
        return false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &RunningInstance::acceptConnection);
    if (m_server->listen(m_socketPath))
        return true;
    // Nobody answered on it (activateRunningInstance came first), so the socket a crashed instance left
    // behind is stale.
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
            if (message != BundleInstanceSocket::activateMessage) {
                qCInfo(lcSession) << "An unknown message on the instance socket is ignored";
                socket->abort();
                return;
            }
            socket->write(BundleInstanceSocket::activatedAnswer);
            socket->flush();
            emit activationRequested();
        });
    }
}
