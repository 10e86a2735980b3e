#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/LocalSocket.h"
#include "platform/core/Result.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

// A local (Unix domain) socket that peers connect to, readable and writable by this user only. The
// socket's file goes when the server does.
//
// Threads: the thread it lives on; newConnection() is emitted there.
class LocalServer : public QObject {
    Q_OBJECT
public:
    explicit LocalServer(QObject* parent = nullptr);
    ~LocalServer() override;

    // Fails with EADDRINUSE while a file is at `path` (a live server's, or one a crash left).
    Status listen(const QString& path);
    // Removes what is at `path`, so that listen() can take it.
    static void removeServer(const QString& path);
    // The next peer that connected, if any.
    std::optional<LocalSocket> nextPendingConnection();

signals:
    void newConnection();

private:
    std::optional<FileDescriptor> m_descriptor;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_path;
};

} // namespace platform
