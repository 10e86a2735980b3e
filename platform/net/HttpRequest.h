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
    static constexpr qint64 DefaultMaximumBodySize = 8 * 1024 * 1024;

    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Without any data from the server for this long the request fails as timed out.
    std::chrono::milliseconds timeout = DefaultTimeout;
    // An answer body longer than this fails the request instead of being read.
    qint64 maximumBodySize = DefaultMaximumBodySize;
};

} // namespace platform
