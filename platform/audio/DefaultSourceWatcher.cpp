/*
 * Keeps a copy of the server's default source name that other threads can read under a mutex. A
 * new connection or a server event sends a request for the server info; its answer arrives later
 * on libpulse's thread, updates the copy and reports a changed name. A lost connection clears the
 * copy at once.
 */
#include "platform/audio/DefaultSourceWatcher.h"

#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulseHandles.h"

namespace platform {

DefaultSourceWatcher::DefaultSourceWatcher(Callbacks callbacks, std::shared_ptr<PulseConnection> connection)
    : m_callbacks(std::move(callbacks))
    , m_connection(std::move(connection))
{
    PulseConnection::Observer observer;
    observer.connectionChanged = [this](pa_context* context, bool connected) {
        connectionChanged(context, connected);
    };
    observer.serverEvent = [this](pa_context* context, int type, uint32_t) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            requestServerInfo(context);
    };
    // Holds the main loop's lock across registration and the first request, so no connection
    // change slips in between. The observer comes first because send() cancels a request whose
    // owner is not registered.
    const PulseConnection::Call call(*m_connection);
    m_connection->addObserver(this, std::move(observer));
    if (call.status())
        requestServerInfo(call.context());
}

DefaultSourceWatcher::~DefaultSourceWatcher()
{
    m_connection->removeObserver(this);
}

bool DefaultSourceWatcher::isConnected() const
{
    const std::lock_guard lock(m_mutex);
    return m_connected;
}

QString DefaultSourceWatcher::defaultSourceName() const
{
    const std::lock_guard lock(m_mutex);
    return m_defaultSourceName;
}

void DefaultSourceWatcher::connectionChanged(pa_context* context, bool connected)
{
    // After a new connection the callback runs before the answer is in, so isConnected() is still
    // false at that moment.
    if (connected)
        requestServerInfo(context);
    else
        setDefaultSourceName(false, {});
    if (m_callbacks.connectionChanged)
        m_callbacks.connectionChanged(connected);
}

void DefaultSourceWatcher::requestServerInfo(pa_context* context)
{
    m_connection->send(this,
                       pa_context_get_server_info(
                           context,
                           [](pa_context*, const pa_server_info* info, void* watcher) {
                               static_cast<DefaultSourceWatcher*>(watcher)->serverInfoArrived(info);
                           },
                           this),
                       "read the default source");
}

void DefaultSourceWatcher::serverInfoArrived(const pa_server_info* info)
{
    if (!info) {
        qCWarning(lcAudio) << "The sound server did not tell its default source";
        return;
    }
    setDefaultSourceName(true, QString::fromUtf8(info->default_source_name));
}

void DefaultSourceWatcher::setDefaultSourceName(bool connected, const QString& name)
{
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        m_connected = connected;
        changed = name != m_defaultSourceName;
        m_defaultSourceName = name;
    }
    // Called after the mutex is released, since the callback may read defaultSourceName(), which
    // takes the same non-recursive mutex.
    if (changed && m_callbacks.defaultSourceChanged)
        m_callbacks.defaultSourceChanged();
}

} // namespace platform
