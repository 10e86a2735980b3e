#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace platform {

// The server's answer: any status the server gave (an answer of 404 is an answer, not a transport
// error), its headers and its body. For a download the body is in the file instead.
struct HttpResponse {
    QUrl url;
    int statusCode = 0;
    // The Content-Type header as the server sent it, parameters included.
    QByteArray contentType;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The file name the answer suggests (Content-Disposition, else the URL's last path segment), made
    // safe to use as one plain file name.
    QString suggestedFilename;
    // A download's finished file; empty otherwise.
    QString filePath;
};

} // namespace platform
