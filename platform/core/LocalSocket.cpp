/*
 * Moves newline-ended messages over a non-blocking socket. writeAll() and readLine() try the
 * system call first and poll only when it would block, with one deadline for the whole call. Bytes
 * read past a line wait in m_received, so later reads must go through the same object. Failures
 * come back as errno-based errors, a read timeout as an empty optional.
 */
#include "platform/core/LocalSocket.h"

#include "platform/core/Error.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

namespace {

int remaining(const QDeadlineTimer& deadline)
{
    // A negative timeout makes poll() wait without limit, hence the floor at zero.
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

std::optional<sockaddr_un> LocalSocket::addressOf(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // Counted in encoded bytes, with one left for the ending zero that the cleared struct
    // supplies: on Linux sun_path has 108 bytes, so 107 pass and 108 do not.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

Result<LocalSocket> LocalSocket::connectTo(const QString& path, int timeoutMs)
{
    const auto address = addressOf(path);
    if (!address)
        return Error::fromErrno(ENAMETOOLONG);
    FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (descriptor.get() < 0)
        return Error::fromErrno(errno);
    LocalSocket socket(std::move(descriptor));
    if (::connect(socket.descriptor(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0)
        return socket;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return Error::fromErrno(errno);
    if (!socket.waitFor(POLLOUT, timeoutMs))
        return Error::fromErrno(ETIMEDOUT);
    int failure = 0;
    socklen_t length = sizeof(failure);
    if (::getsockopt(socket.descriptor(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
        return Error::fromErrno(errno);
    if (failure != 0)
        return Error::fromErrno(failure);
    return socket;
}

LocalSocket::LocalSocket(FileDescriptor descriptor)
    : m_descriptor(std::move(descriptor))
{}

bool LocalSocket::waitFor(short events, int timeoutMs) const
{
    pollfd entry{m_descriptor.get(), events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        // poll() also counts a hang-up or socket error as ready; the send() or recv() that follows
        // reports it.
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

Status LocalSocket::writeAll(const QByteArray& data, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the
        // process. send() may take only part of the data, so after an error some of it may have
        // gone out and a repeated call can send it twice.
        const ssize_t sent = ::send(m_descriptor.get(), data.constData() + written,
                                    size_t(data.size() - written), MSG_NOSIGNAL);
        if (sent >= 0) {
            written += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Error::fromErrno(errno);
        if (!waitFor(POLLOUT, remaining(deadline)))
            return Error::fromErrno(ETIMEDOUT);
    }
    return {};
}

Result<std::optional<QByteArray>> LocalSocket::readLine(qint64 maxLength, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // With maxLength 5, "abcd\n" (end 4) is returned, while "abcde\n" (end 5) falls through to
        // the size check and fails.
        if (const qsizetype end = m_received.indexOf('\n'); end >= 0 && end < maxLength) {
            const QByteArray line = m_received.left(end + 1);
            m_received.remove(0, end + 1);
            return std::optional<QByteArray>(line);
        }
        if (m_received.size() >= maxLength)
            return Error::fromErrno(EMSGSIZE);
        char chunk[256];
        const ssize_t got = ::recv(m_descriptor.get(), chunk, sizeof(chunk), 0);
        if (got > 0) {
            m_received.append(chunk, got);
            continue;
        }
        // The peer closed: whole lines were returned before recv() was tried, and an unfinished
        // one is not handed out.
        if (got == 0)
            return Error::fromErrno(ECONNRESET);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Error::fromErrno(errno);
        // A partial line stays in m_received, and the next call continues it.
        if (deadline.hasExpired() || !waitFor(POLLIN, remaining(deadline)))
            return std::optional<QByteArray>();
    }
}

} // namespace platform
