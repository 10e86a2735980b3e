#pragma once

#include <QPointer>
#include <atomic>
#include <memory>

class QNetworkReply;

namespace platform {

// A running request of the HttpClient, kept to cancel it. A cancelled request completes once, with the
// URL-loading error "cancelled" (or with its result, when it had already ended).
//
// Threads: cancel() may be called from any thread; the request itself runs on the main thread.
class HttpTask : public std::enable_shared_from_this<HttpTask> {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Used by the client, on the main thread.
    void attach(QNetworkReply* reply);

private:
    std::atomic<bool> m_cancelled = false;
    QPointer<QNetworkReply> m_reply;
};

} // namespace platform
