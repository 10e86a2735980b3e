#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/un.h>

namespace platform {

// A connected local (Unix domain) stream socket that exchanges lines, every wait bounded by a timeout.
// Made by connectTo() or by LocalServer for a peer that connected.
//
// Threads: any thread, one at a time.
class LocalSocket {
public:
    // The socket address of `path`; none when it is empty or too long for one.
    static std::optional<sockaddr_un> addressOf(const QString& path);

    // Fails at once when nothing listens at `path`.
    static Result<LocalSocket> connectTo(const QString& path, int timeoutMs);
    // Takes a connected, non-blocking socket.
    explicit LocalSocket(FileDescriptor descriptor);

    int descriptor() const { return m_descriptor.get(); }

    Status writeAll(const QByteArray& data, int timeoutMs);
    // The next line, its newline included, of at most `maxLength` bytes; none while it has not come
    // within `timeoutMs` (0: only what has arrived). An error once the peer has closed, or for a
    // longer line.
    Result<std::optional<QByteArray>> readLine(qint64 maxLength, int timeoutMs);

private:
    bool waitFor(short events, int timeoutMs) const;

    FileDescriptor m_descriptor;
    QByteArray m_received;
};

} // namespace platform
