/*
 * Turns a socket file into a source of LocalSockets. listen() binds and opens the socket, then
 * watches it with a notifier whose activation becomes newConnection(); the receiver takes peers by
 * calling nextPendingConnection() until it gives none. The notifier needs a running event loop in
 * this object's thread.
 */
#include "platform/core/LocalServer.h"

#include "platform/core/Error.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr int backlog = 16;

} // namespace

LocalServer::LocalServer(QObject* parent)
    : QObject(parent)
{}

LocalServer::~LocalServer()
{
    m_notifier.reset();
    // Set only by a successful listen(), so a server that failed to bind leaves another server's
    // file alone.
    if (m_descriptor)
        ::unlink(QFile::encodeName(m_path).constData());
}

void LocalServer::removeServer(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

Status LocalServer::listen(const QString& path)
{
    const auto address = LocalSocket::addressOf(path);
    if (!address)
        return Error::fromErrno(ENAMETOOLONG);
    const QByteArray encoded = QFile::encodeName(path);
    FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (descriptor.get() < 0)
        return Error::fromErrno(errno);
    // bind() creates the file, but peers are refused until listen(), so the mode is already
    // narrowed when the first one can connect.
    if (::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return Error::fromErrno(errno);
    // Peers need write access to connect: this user's only. Its folder is this user's alone too.
    if (::chmod(encoded.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor.get(), backlog) != 0) {
        // Kept because unlink() may change errno.
        const int failure = errno;
        ::unlink(encoded.constData());
        return Error::fromErrno(failure);
    }
    m_path = path;
    m_descriptor.emplace(std::move(descriptor));
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor->get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &LocalServer::newConnection);
    return {};
}

std::optional<LocalSocket> LocalServer::nextPendingConnection()
{
    if (!m_descriptor)
        return std::nullopt;
    for (;;) {
        // On Linux an accepted socket does not inherit non-blocking mode, which LocalSocket needs.
        const int peer = ::accept4(m_descriptor->get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer >= 0)
            return LocalSocket(FileDescriptor(peer));
        if (errno != EINTR)
            return std::nullopt;
    }
}

} // namespace platform
