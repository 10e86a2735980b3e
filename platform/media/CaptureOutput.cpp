/*
 * Keeps the connections an output serves in one list behind a mutex, so that the main thread can
 * change it while other threads read it.
 */
#include "platform/media/CaptureOutput.h"

namespace platform {

QList<std::shared_ptr<CaptureConnection>> CaptureOutput::connections() const
{
    // Returns a copy made under the lock, so a caller can walk the result while connections are
    // being removed.
    const std::lock_guard lock(m_connectionsMutex);
    return m_connections;
}

std::shared_ptr<CaptureConnection> CaptureOutput::connection(MediaType type) const
{
    const std::lock_guard lock(m_connectionsMutex);
    for (const auto& connection : m_connections)
        if (connection->mediaType() == type)
            return connection;
    return nullptr;
}

void CaptureOutput::addConnection(const std::shared_ptr<CaptureConnection>& connection)
{
    const std::lock_guard lock(m_connectionsMutex);
    m_connections.append(connection);
}

void CaptureOutput::removeConnection(const std::shared_ptr<CaptureConnection>& connection)
{
    const std::lock_guard lock(m_connectionsMutex);
    m_connections.removeAll(connection);
}

} // namespace platform
