/*
 * Answers HTTPS requests from a socket on the loopback address, driven by Qt signals. Once start()
 * has made a key and certificate and begun to listen, accept() gives each client a shared
 * Connection, and read() gathers its bytes until the request is complete. The request is recorded
 * and handed to the handler, whose reply goes to send(); without a reply the connection is marked
 * held until answerHeld() sends one. Connections stay in the list after their sockets are gone, so
 * code that walks it must check the socket first.
 */
#include "tests/support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace qmotest {

// The socket deletes itself after disconnecting, and the QPointer then becomes null while this
// entry lives on. Once done is set, further bytes from the client are ignored.
struct HttpsTestServer::Connection {
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    bool held = false;
    bool done = false;
};

namespace {

QByteArray reasonPhrase(int status)
{
    return status == 200 ? "OK" : "Status";
}

// Gives the position of the blank line that ends the headers; the body starts four bytes later. No
// value means that more has to arrive.
std::optional<qsizetype> headerEnd(const QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    return end;
}

} // namespace

// The first header of that name wins. A missing header gives an empty value, the same as one sent
// empty.
QByteArray HttpsTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpsTestServer::HttpsTestServer() = default;

HttpsTestServer::~HttpsTestServer()
{
    for (const std::shared_ptr<Connection>& connection : m_connections) {
        if (connection->socket)
            connection->socket->abort();
    }
}

bool HttpsTestServer::start()
{
    // The folder is deleted when start() returns, which is fine because both files are read into
    // memory below.
    QTemporaryDir folder;
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    const QString certificate = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    // waitForFinished() is also false when openssl cannot be started at all.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
        return false;
    }
    QFile keyFile(key), certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the certificate files cannot be read";
        return false;
    }
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    m_certificate = QSslCertificate(certificateFile.readAll());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = std::make_unique<QSslServer>();
    m_server->setSslConfiguration(configuration);
    // QSslServer queues a connection only after its TLS handshake, and this signal comes once it
    // is queued; newConnection would come too early for nextPendingConnection().
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] { accept(); });
    // No port is given, so the system picks a free one, which port() reports.
    if (m_key.isNull() || m_certificate.isNull() || !m_server->listen(QHostAddress::LocalHost)) {
        ADD_FAILURE() << "the test server cannot start";
        return false;
    }
    return true;
}

quint16 HttpsTestServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl HttpsTestServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
}

// The reply is copied into the handler, so it answers every later request until the handler is
// replaced.
void HttpsTestServer::setReply(const Reply& reply)
{
    m_handler = [reply](const Request&) { return reply; };
}

// A held request whose client has disconnected is still counted, since answerHeld() passes over
// it.
int HttpsTestServer::heldCount() const
{
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                          [](const auto& connection) { return connection->held; }));
}

void HttpsTestServer::answerHeld(const Reply& reply)
{
    for (const std::shared_ptr<Connection>& connection : m_connections) {
        if (connection->held && connection->socket) {
            connection->held = false;
            send(*connection->socket, reply);
        }
    }
}

void HttpsTestServer::accept()
{
    // Several connections may be waiting by the time this runs, so the queue is emptied.
    while (QTcpSocket* pending = m_server->nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(pending);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        m_connections.append(connection);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, connection] { read(*connection); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Data that arrived before readyRead was connected would not be signalled again, so it is
        // read now.
        if (socket->bytesAvailable() > 0)
            read(*connection);
    }
}

void HttpsTestServer::read(Connection& connection)
{
    if (connection.done || !connection.socket)
        return;
    connection.buffer.append(connection.socket->readAll());
    const std::optional<qsizetype> end = headerEnd(connection.buffer);
    if (!end)
        return;
    Request request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // "GET /a?b=1 HTTP/1.1" gives the method GET and the target /a?b=1, and value() gives empty
    // text for a part that is missing.
    const QList<QByteArray> lines = connection.buffer.left(*end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed(), value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With the blank line at 100 and a Content-Length of 20, 124 bytes are needed. Until then
    // nothing is recorded, and the headers are parsed afresh when more arrives. Without a
    // Content-Length the body counts as empty.
    if (connection.buffer.size() < *end + 4 + length)
        return;
    request.body = connection.buffer.mid(*end + 4, length);
    connection.done = true;
    // The request is recorded before the handler runs, so a handler that looks at requests() finds
    // it there.
    m_requests.append(request);
    const std::optional<Reply> reply =
        m_handler ? m_handler(request) : Reply{404, "text/plain", "no handler", {}};
    if (!reply) {
        connection.held = true;
        return;
    }
    send(*connection.socket, *reply);
}

void HttpsTestServer::send(QSslSocket& socket, const Reply& reply)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // The length is that of the whole body even when it trickles, so the client knows how much is
    // still to come.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket.write(head);
    if (reply.trickle.count() > 0) {
        // The timer belongs to the socket and is destroyed with it, so the captured reference is
        // never used after a client has gone.
        auto* timer = new QTimer(&socket);
        QObject::connect(timer, &QTimer::timeout, &socket,
                         [&socket, timer, body = reply.body, sent = 0]() mutable {
                             // One byte goes out per tick and the tick after the last one closes:
                             // "abc" every 10 ms is sent at about 10, 20 and 30 ms and closed at
                             // 40.
                             if (sent < body.size()) {
                                 socket.write(body.mid(sent++, 1));
                                 return;
                             }
                             timer->stop();
                             socket.disconnectFromHost();
                         });
        timer->start(reply.trickle);
        return;
    }
    socket.write(reply.body);
    // disconnectFromHost() lets the bytes already written go out before it closes, where abort()
    // would drop them.
    socket.disconnectFromHost();
}

} // namespace qmotest
