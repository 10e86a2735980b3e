#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <chrono>
#include <utility>

namespace platform {

// One request of the HTTP client: a GET, or a POST when it has a body. A value; copy it freely.
struct HttpRequest {
    static constexpr std::chrono::milliseconds DefaultTimeout{30000};
    static constexpr std::chrono::milliseconds DefaultDeadline{120000};
    static constexpr qint64 DefaultMaximumBodySize = 8 * 1024 * 1024;

    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Without any data from the server for this long the request fails as timed out.
    std::chrono::milliseconds timeout = DefaultTimeout;
    // Not done this long after it started, the request fails as timed out however steadily data comes;
    // zero for none (a download of unknown length, held by its minimum rate instead).
    std::chrono::milliseconds deadline = DefaultDeadline;
    // When set, fewer bytes than this per second over any whole rateWindow fail the request as timed
    // out: a server that sends a byte now and then cannot hold it forever.
    qint64 minimumBytesPerSecond = 0;
    std::chrono::milliseconds rateWindow{30000};
    // An answer body longer than this fails the request instead of being read.
    qint64 maximumBodySize = DefaultMaximumBodySize;
};

} // namespace platform
