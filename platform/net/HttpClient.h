#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/core/Result.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpTask.h"

#include <QList>
#include <QSslCertificate>
#include <functional>
#include <memory>

namespace platform {

// HTTP on Qt Network, the way the update framework needs it: https only, with the system's strict
// certificate checks; no cache and no cookies; redirects followed only to addresses that may be fetched;
// a time-out without data, a total deadline and an optional minimum rate; answer bodies capped. Any
// status the server gives is an HttpResponse; everything else (a refused address, a failed connection,
// an untrusted certificate, a time-out, a body over the cap, a cancel) is an Error in the URL-loading
// domain (UrlError).
//
// The configuration's test settings (certificates to trust besides the system's, loopback hosts) are
// off unless a test turns them on.
//
// Threads: every operation may be called from any thread. The requests run on the main thread's event
// loop, so the main thread must keep running its loop. Completions and progress run on the queue given
// with the request, each completion exactly once; a download's destination handler runs on the main
// thread. Destroy a client (not the shared one) on the main thread; its unfinished requests are dropped
// without completing.
class HttpClient {
public:
    struct Configuration {
        QList<QSslCertificate> trustedCertificates;
        bool allowsLoopbackHosts = false;
    };

    using Completion = std::function<void(Result<HttpResponse>)>;
    // Where a download goes, given the answer's status and headers (its file must not exist yet).
    using DestinationHandler = std::function<Result<QString>(const HttpResponse& headers)>;
    using ProgressHandler = std::function<void(qint64 received, qint64 expected)>;

    static HttpClient& shared();

    HttpClient();
    explicit HttpClient(Configuration configuration);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Configuration configuration() const;
    void setConfiguration(Configuration configuration);

    std::shared_ptr<HttpTask> send(HttpRequest request, const DispatchQueue& completionQueue,
                                   Completion completion);

    // Streams a successful (2xx) answer into the file that destination names, reporting progress; any
    // other status completes with its response and no file. A failed download removes its file.
    std::shared_ptr<HttpTask> download(HttpRequest request, const DispatchQueue& completionQueue,
                                       DestinationHandler destination, ProgressHandler progress,
                                       Completion completion);

    // A plain file name from a Content-Disposition header, else from the URL's last path segment.
    static QString suggestedFilename(const QByteArray& contentDisposition, const QUrl& url);

    class Implementation;

private:
    std::shared_ptr<Implementation> m_implementation;
};

} // namespace platform
