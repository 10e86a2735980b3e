/*
 * Runs each HTTP request as an Exchange on the main thread and reports its one result on the
 * caller's queue. send() and download() fill an Exchange and pass it to run(), which hands back a
 * task at once and queues start(); that checks the address, creates the Qt reply and lets
 * connectReply() wire up its timers and signals. Headers, data, redirects and time-outs then act
 * on the same Exchange. Whatever goes wrong on the way is recorded in it before the reply is
 * aborted, so that onFinished() can report the real cause through complete().
 */
#include "platform/net/HttpClient.h"

#include "platform/core/Localization.h"
#include "platform/net/NetLogging.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlPolicy.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <mutex>
#include <optional>

namespace platform {

// Shared between the client and its queued starts. The configuration may be used from any thread
// under the mutex, while the manager is left to the main thread.
class HttpClient::Implementation {
public:
    explicit Implementation(Configuration configuration)
        : m_configuration(std::move(configuration))
    {}
    ~Implementation()
    {
        // The pointer is null if no request was started or if deleteManagers() has already run.
        // Deleting the manager also deletes its replies, and with them the handlers that hold
        // their exchanges.
        if (m_manager)
            m_manager->deleteLater();
    }

    Configuration configuration() const
    {
        const std::lock_guard lock(m_mutex);
        // Returned as a copy, so a request keeps the settings it started with when they are
        // changed later.
        return m_configuration;
    }
    void setConfiguration(Configuration configuration)
    {
        const std::lock_guard lock(m_mutex);
        m_configuration = std::move(configuration);
    }

    // Main thread only. The manager belongs to the application object, so it goes before Qt does.
    // Requests neither send nor store cookies (their cookie attributes are Manual).
    QNetworkAccessManager& manager()
    {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(QCoreApplication::instance());
            m_manager->setObjectName(ManagerName);
            // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the
            // handler in connectReply() does after checking the target.
            m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
            // Registered again for each client that makes a manager. That does no harm, as the
            // first run deletes them all and later runs find none.
            qAddPostRoutine(deleteManagers);
        }
        return *m_manager;
    }

private:
    // Shared by the managers of all clients, so that one routine can find them among the
    // application's children.
    static inline const QString ManagerName = QStringLiteral("platform.HttpClient");

    // The application object deletes its children only after it is gone as the instance; a manager
    // (and its connections' TLS sockets) torn down then makes Qt's TLS backend connect to a null
    // application. So they go while the application still stands.
    static void deleteManagers()
    {
        if (!QCoreApplication::instance())
            return;
        for (QNetworkAccessManager* manager :
             QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(ManagerName,
                                                                                Qt::FindDirectChildrenOnly))
            delete manager;
    }

    mutable std::mutex m_mutex;
    Configuration m_configuration;
    QPointer<QNetworkAccessManager> m_manager;
};

namespace {

constexpr int MaximumRedirects = 10;

// One request on the main thread, from its start to its one completion.
struct Exchange {
    HttpRequest request;
    // Not owned: the queue passed to send() or download() must outlive the request.
    const DispatchQueue* queue = nullptr;
    HttpClient::Completion completion;
    std::shared_ptr<HttpTask> task;
    UrlPolicy policy;
    // Downloads only.
    HttpClient::DestinationHandler destination;
    HttpClient::ProgressHandler progress;
    std::unique_ptr<QFile> file;

    // Becomes null by itself once the reply is deleted; also null when the request ends before one
    // is made.
    QPointer<QNetworkReply> reply;
    QByteArray body;
    qint64 received = 0;
    // The value of received when the current rate window began.
    qint64 receivedAtWindowStart = 0;
    bool sawCertificateErrors = false;
    bool completed = false;
    // The first cause of failure. Aborting makes Qt report a mere cancel, so onFinished() looks
    // here before it looks at the reply's own error.
    std::optional<Error> failure;

    void complete(Result<HttpResponse> result)
    {
        if (completed)
            return;
        completed = true;
        if (file) {
            // The file is kept only if the result names it. Each error, and a response without a
            // file path, removes what was written.
            file->close();
            if (!result || result->filePath.isEmpty())
                file->remove();
        }
        // Query and user info are left out of the log, as they may carry credentials.
        if (!result)
            qCInfo(lcNet) << "request failed:" << result.error().domain() << result.error().code()
                          << request.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
        queue->async(
            [completion = std::move(completion), result = std::move(result)] { completion(result); });
    }

    void fail(UrlError::Code code, const QString& reason = {})
    {
        // The first cause wins, so a later failure during the abort does not hide it. It has to be
        // set before abort(), which finishes the reply and can run onFinished() before it returns.
        // Callers therefore return straight after fail().
        if (!failure)
            failure = UrlError::make(code, request.url, reason);
        if (reply)
            reply->abort();
    }
};

bool isHttpAnswer(QNetworkReply::NetworkError error)
{
    // These are Qt's error numbers, not HTTP statuses: those from 201 to 299 concern the content
    // and those from 401 to 499 the server, and both mean that an answer came. A 404 arrives as
    // ContentNotFoundError, which is 203, and so counts as an answer; a refused connection is 1
    // and does not.
    const int value = error;
    return error == QNetworkReply::NoError || (value >= 200 && value < 300) || (value >= 400 && value < 500);
}

UrlError::Code codeFor(QNetworkReply::NetworkError error, bool sawCertificateErrors)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return UrlError::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return UrlError::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return UrlError::CannotFindHost;
    case QNetworkReply::TimeoutError:
        return UrlError::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return UrlError::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        // Qt gives the same error for a rejected certificate and for any other failed handshake.
        // The flag set by the sslErrors handler tells them apart.
        return sawCertificateErrors ? UrlError::ServerCertificateUntrusted : UrlError::SecureConnectionFailed;
    case QNetworkReply::ContentNotFoundError:
        return UrlError::FileDoesNotExist;
    case QNetworkReply::ProtocolUnknownError:
        return UrlError::UnsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return UrlError::BadServerResponse;
    default:
        return UrlError::Unknown;
    }
}

// Fills in all but the body and the file path, which onFinished() adds. Callers pass the reply's
// own URL, which after redirects is the final one and not the one requested.
HttpResponse responseHeaders(const QNetworkReply& reply, const QUrl& url)
{
    HttpResponse response;
    response.url = url;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply.rawHeader("Content-Type");
    for (const auto& [name, value] : reply.rawHeaderPairs())
        response.headers.append({name, value});
    response.suggestedFilename = HttpClient::suggestedFilename(reply.rawHeader("Content-Disposition"), url);
    return response;
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

QNetworkRequest networkRequest(const HttpRequest& request, const HttpClient::Configuration& configuration)
{
    QNetworkRequest result(request.url);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setMaximumRedirectsAllowed(MaximumRedirects);
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name, value);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    // Added to the system's certificates, not put in their place.
    if (!configuration.trustedCertificates.isEmpty())
        ssl.addCaCertificates(configuration.trustedCertificates);
    result.setSslConfiguration(ssl);
    return result;
}

void openDestination(Exchange& exchange, const HttpResponse& headers)
{
    // Runs the caller's handler on the main thread, before any of the body is stored. Its error is
    // passed on unchanged, which is why fail(), which builds a UrlError, is not used for it.
    const Result<QString> path = exchange.destination(headers);
    if (!path) {
        exchange.failure = path.error();
        exchange.reply->abort();
        return;
    }
    auto file = std::make_unique<QFile>(*path);
    // NewOnly makes the open fail if the file exists, so a download does not overwrite one.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        exchange.fail(UrlError::CannotCreateFile, file->errorString());
        return;
    }
    // Handed over only once it is open, so complete() can remove only a file that this request
    // created.
    exchange.file = std::move(file);
}

void onHeaders(Exchange& exchange)
{
    // Without a length header this is 0 and passes; onData() then enforces the limit as the bytes
    // arrive.
    const qint64 length = exchange.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > exchange.request.maximumBodySize) {
        exchange.fail(UrlError::DataLengthExceedsMaximum);
        return;
    }
    const HttpResponse headers = responseHeaders(*exchange.reply, exchange.reply->url());
    // Headers can be announced more than once for a reply, so an open file is not opened again. An
    // answer outside 2xx opens none, and its body is collected in memory.
    if (exchange.destination && !exchange.file && isSuccess(headers.statusCode))
        openDestination(exchange, headers);
}

void onData(Exchange& exchange)
{
    const QByteArray chunk = exchange.reply->readAll();
    exchange.received += chunk.size();
    // Checked before the chunk is stored, so neither body nor file grows past the limit. With a
    // limit of 1000 and 900 bytes received, a chunk of 200 makes 1100 and fails the request
    // without being kept.
    if (exchange.received > exchange.request.maximumBodySize) {
        exchange.fail(UrlError::DataLengthExceedsMaximum);
        return;
    }
    if (!exchange.file) {
        exchange.body.append(chunk);
        return;
    }
    // A short write, as on a full disk, counts as a failure just like the -1 of an error.
    if (exchange.file->write(chunk) != chunk.size()) {
        exchange.fail(UrlError::CannotWriteToFile, exchange.file->errorString());
        return;
    }
    if (exchange.progress) {
        const qint64 expected = exchange.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // The values are copied because the handler runs later on another queue, when received may
        // have moved on. An unknown total is passed as -1.
        exchange.queue->async([progress = exchange.progress, received = exchange.received,
                               expected = expected > 0 ? expected : -1] { progress(received, expected); });
    }
}

void onFinished(Exchange& exchange)
{
    QNetworkReply& reply = *exchange.reply;
    // Data can still be unread when the reply finishes. It is taken first because it may itself
    // break the limit or fail to be written, and the checks below must see that.
    if (reply.bytesAvailable() > 0)
        onData(exchange);
    // The order matters: an abort makes the reply look cancelled whatever its reason, so the
    // recorded cause comes first, then the caller's cancel, then the server's answer.
    if (exchange.failure) {
        exchange.complete(*exchange.failure);
    } else if (exchange.task->isCancelled()) {
        exchange.complete(UrlError::make(UrlError::Cancelled, exchange.request.url));
    } else if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
               isHttpAnswer(reply.error())) {
        HttpResponse response = responseHeaders(reply, reply.url());
        response.body = std::move(exchange.body);
        if (exchange.file) {
            // QFile buffers its writes, so an error may not show until the flush. The response has
            // no file path yet, and complete() receives an error, so the partial file is removed.
            if (!exchange.file->flush()) {
                exchange.complete(UrlError::make(UrlError::CannotWriteToFile, exchange.request.url,
                                                 exchange.file->errorString()));
                reply.deleteLater();
                return;
            }
            // This path is what makes complete() keep the file.
            response.filePath = exchange.file->fileName();
        }
        exchange.complete(std::move(response));
    } else {
        QString text = reply.errorString();
        // Qt's text can quote the whole address, so the query is cut from it before it goes into
        // the error.
        text.replace(exchange.request.url.toString(),
                     exchange.request.url.adjusted(QUrl::RemoveQuery).toString());
        const Error underlying(QStringLiteral("QNetworkReply"), reply.error(),
                               {{LocalizedDescriptionKey, text}});
        exchange.complete(UrlError::make(codeFor(reply.error(), exchange.sawCertificateErrors),
                                         exchange.request.url, {}, underlying));
    }
    // Deferred because this runs inside the reply's own signal. Deleting the reply also ends its
    // timers and frees the handlers, which hold the exchange.
    reply.deleteLater();
}

void connectReply(const std::shared_ptr<Exchange>& exchange)
{
    QNetworkReply* reply = exchange->reply;
    // The timers are children of the reply and its handlers use it as context, so none of them
    // fires once it is gone.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(exchange->request.timeout);
    QObject::connect(timer, &QTimer::timeout, reply, [exchange] { exchange->fail(UrlError::TimedOut); });
    // Each sign of progress starts the wait anew: with a time-out of 30 s and data after 20 s, it
    // runs out at 50 s. The deadline below is not restarted.
    const auto activity = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, activity);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, activity);
    if (exchange->request.deadline.count() > 0) {
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [exchange] {
            qCInfo(lcNet) << "request past its deadline";
            exchange->fail(UrlError::TimedOut);
        });
        deadline->start(exchange->request.deadline);
    }
    if (exchange->request.minimumBytesPerSecond > 0 && exchange->request.rateWindow.count() > 0) {
        auto* rate = new QTimer(reply);
        QObject::connect(rate, &QTimer::timeout, reply, [exchange] {
            // The window is in milliseconds, hence the division: 500 bytes per second over 10000
            // ms asks for 5000 bytes. The first window opens with the request, so the time to
            // connect counts against it.
            const qint64 least =
                exchange->request.minimumBytesPerSecond * exchange->request.rateWindow.count() / 1000;
            if (exchange->received - exchange->receivedAtWindowStart < least) {
                qCInfo(lcNet) << "request slower than its minimum rate";
                exchange->fail(UrlError::TimedOut);
            }
            // The next window measures only what arrives from here on.
            exchange->receivedAtWindowStart = exchange->received;
        });
        rate->start(exchange->request.rateWindow);
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange] { onHeaders(*exchange); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { onData(*exchange); });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [exchange](const QList<QSslError>& errors) {
        // Nothing here tells Qt to ignore the errors, so the handshake fails and finished follows;
        // the flag lets codeFor() name the cause.
        exchange->sawCertificateErrors = true;
        for (const QSslError& error : errors)
            qCWarning(lcNet) << "refused certificate:" << error.errorString();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [exchange](const QUrl& target) {
        // Each hop is checked by the same policy as the first address, so a permitted host cannot
        // lead the request to one that is refused.
        if (const Status allowed = exchange->policy.checkFetchable(target); !allowed) {
            exchange->failure = allowed.error();
            exchange->reply->abort();
            return;
        }
        emit exchange->reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { onFinished(*exchange); });
    // Started before any data, so it covers connecting and waiting for the headers too.
    timer->start();
}

void start(HttpClient::Implementation& client, const std::shared_ptr<Exchange>& exchange)
{
    const HttpClient::Configuration configuration = client.configuration();
    exchange->policy = UrlPolicy(configuration.allowsLoopbackHosts);
    // Tested before a reply exists, so a refused address causes no network traffic. The exchange
    // is completed directly, as there is no reply whose finished signal could do it.
    if (const Status allowed = exchange->policy.checkFetchable(exchange->request.url); !allowed) {
        qCWarning(lcNet) << "refused address:" << allowed.error().localizedFailureReason();
        exchange->complete(allowed.error());
        return;
    }
    // The caller has had the task since run() returned and may have cancelled it before this ran.
    if (exchange->task->isCancelled()) {
        exchange->complete(UrlError::make(UrlError::Cancelled, exchange->request.url));
        return;
    }
    const QNetworkRequest request = networkRequest(exchange->request, configuration);
    QNetworkAccessManager& manager = client.manager();
    // A GET goes out without the request's body; other methods send theirs.
    exchange->reply =
        exchange->request.method == "GET"
            ? manager.get(request)
            : manager.sendCustomRequest(request, exchange->request.method, exchange->request.body);
    exchange->task->attach(exchange->reply);
    connectReply(exchange);
}

std::shared_ptr<HttpTask> run(const std::shared_ptr<HttpClient::Implementation>& client,
                              std::shared_ptr<Exchange> exchange)
{
    exchange->task = std::make_shared<HttpTask>();
    // Copied before the exchange is moved into the lambda. The lambda also holds the
    // implementation, so destroying the client does not pull it from under a start still queued.
    std::shared_ptr<HttpTask> task = exchange->task;
    DispatchQueue::main().async([client, exchange = std::move(exchange)] { start(*client, exchange); });
    return task;
}

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

HttpClient::HttpClient()
    : HttpClient(Configuration())
{}

HttpClient::HttpClient(Configuration configuration)
    : m_implementation(std::make_shared<Implementation>(std::move(configuration)))
{}

HttpClient::~HttpClient() = default;

HttpClient::Configuration HttpClient::configuration() const
{
    return m_implementation->configuration();
}

void HttpClient::setConfiguration(Configuration configuration)
{
    m_implementation->setConfiguration(std::move(configuration));
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, const DispatchQueue& completionQueue,
                                           Completion completion)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->queue = &completionQueue;
    exchange->completion = std::move(completion);
    return run(m_implementation, std::move(exchange));
}

std::shared_ptr<HttpTask> HttpClient::download(HttpRequest request, const DispatchQueue& completionQueue,
                                               DestinationHandler destination, ProgressHandler progress,
                                               Completion completion)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->queue = &completionQueue;
    exchange->completion = std::move(completion);
    // Setting a destination is what sends a 2xx body to a file; send() leaves it empty, so its
    // bodies stay in memory.
    exchange->destination = std::move(destination);
    exchange->progress = std::move(progress);
    return run(m_implementation, std::move(exchange));
}

QString HttpClient::suggestedFilename(const QByteArray& contentDisposition, const QUrl& url)
{
    QString name;
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*UTF-8''([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString header = QString::fromLatin1(contentDisposition);
    // The extended form wins when both are present, as it can carry characters beyond Latin-1:
    // UTF-8''na%C3%AFve.txt becomes "naïve.txt".
    if (const QRegularExpressionMatch match = extended.match(header); match.hasMatch())
        name = QUrl::fromPercentEncoding(match.captured(1).trimmed().toLatin1());
    else if (const QRegularExpressionMatch match = plain.match(header); match.hasMatch())
        name = match.captured(1).trimmed();
    else
        name = url.fileName();
    // Cut after decoding, so encoded separators count as well: "..%2F..%2Frun.sh" in the extended
    // form decodes to "../../run.sh" and leaves "run.sh". Backslashes are treated alike, so
    // "C:\dir\a.zip" leaves "a.zip".
    name = name.section(u'/', -1).section(u'\\', -1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    // Leading dots go, so ".profile" becomes "profile", and ".." becomes empty and falls back to
    // "download".
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

} // namespace platform
