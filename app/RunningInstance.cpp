#include "app/RunningInstance.h"

#include "app/SessionLogging.h"
#include "platform/core/ApplicationInstance.h"
#include "platform/core/Bundle.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

using platform::ApplicationInstance;

namespace {
constexpr qint64 maximumMessageLength = 64;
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
