#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSslServer;
class QSslSocket;

namespace qmotest {

// A small HTTPS server on 127.0.0.1 for the network tests. Its certificate (for the address 127.0.0.1)
// is made when the server starts, with the openssl command, in a temporary folder, so nothing but the
// test that hands certificate() to its client trusts it. It reads one HTTP/1.1 request per connection,
// records it and answers with what the handler returns, then closes the connection.
//
// Threads: the server runs on the main thread's event loop; use it from the main thread, and let the
// loop run (for example with waitUntil) while a client talks to it.
class HttpsTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // When set, the body goes out one byte each this often after the headers.
        std::chrono::milliseconds trickle{0};
    };
    // No reply holds the request unanswered until answerHeld() (or the server's end).
    using Handler = std::function<std::optional<Reply>(const Request&)>;

    HttpsTestServer();
    ~HttpsTestServer();

    // False (with the reason in a test failure) when the certificate or the socket cannot be made.
    bool start();
    quint16 port() const;
    QUrl url(const QString& pathAndQuery) const;
    QSslCertificate certificate() const { return m_certificate; }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setReply(const Reply& reply);
    const QList<Request>& requests() const { return m_requests; }
    int heldCount() const;
    void answerHeld(const Reply& reply);

private:
    struct Connection;
    void accept();
    void read(Connection& connection);
    static void send(QSslSocket& socket, const Reply& reply);

    std::unique_ptr<QSslServer> m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::shared_ptr<Connection>> m_connections;
};

} // namespace qmotest
