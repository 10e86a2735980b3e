/*
 * Keeps a cached copy of the sound server's default source name up to date from libpulse's own
 * thread. The context becoming ready, and each subscription event after that, leads to
 * requestServerInfo(), whose answer arrives in serverInfoArrived() and updates the cache. The main
 * loop's lock guards the libpulse objects, while m_mutex guards the name and the connected flag,
 * which other threads read.
 */
#include "platform/media/DefaultSourceWatcher.h"

#include <pulse/pulseaudio.h>

namespace platform {

DefaultSourceWatcher::DefaultSourceWatcher(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
    , m_mainLoop(pa_threaded_mainloop_new())
{
    // Holding the loop's lock past its start lets no callback run before the setup is complete.
    pa_threaded_mainloop_lock(m_mainLoop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainLoop), "device-registry");
    pa_context_set_state_callback(m_context, &DefaultSourceWatcher::contextStateChanged, this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t, uint32_t, void* watcher) {
            static_cast<DefaultSourceWatcher*>(watcher)->requestServerInfo();
        },
        this);
    pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_threaded_mainloop_start(m_mainLoop);
    pa_threaded_mainloop_unlock(m_mainLoop);
}

DefaultSourceWatcher::~DefaultSourceWatcher()
{
    pa_threaded_mainloop_lock(m_mainLoop);
    // Disconnecting moves the context to its terminated state, so the callbacks go first and none
    // reaches a watcher that is being destroyed.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    // Stopping waits for the loop's thread, which may need this lock to finish, so it must be
    // released before.
    pa_threaded_mainloop_unlock(m_mainLoop);
    pa_threaded_mainloop_stop(m_mainLoop);
    pa_threaded_mainloop_free(m_mainLoop);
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

void DefaultSourceWatcher::contextStateChanged(pa_context* context, void* watcher)
{
    auto* self = static_cast<DefaultSourceWatcher*>(watcher);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
        // A subscription reports only later changes, so the name in force now has to be asked for.
        self->requestServerInfo();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const std::lock_guard lock(self->m_mutex);
        self->m_connected = false;
        self->m_defaultSourceName.clear();
        break;
    }
    default:
        break;
    }
}

void DefaultSourceWatcher::requestServerInfo()
{
    pa_operation* operation =
        pa_context_get_server_info(m_context, &DefaultSourceWatcher::serverInfoArrived, this);
    if (operation)
        pa_operation_unref(operation);
}

void DefaultSourceWatcher::serverInfoArrived(pa_context*, const pa_server_info* info, void* watcher)
{
    auto* self = static_cast<DefaultSourceWatcher*>(watcher);
    const QString name =
        info && info->default_source_name ? QString::fromUtf8(info->default_source_name) : QString();
    bool changed = false;
    {
        const std::lock_guard lock(self->m_mutex);
        self->m_connected = true;
        changed = name != self->m_defaultSourceName;
        self->m_defaultSourceName = name;
    }
    // Called with m_mutex released, so that onChange can call defaultSourceName() without
    // deadlocking on it.
    if (changed && self->m_onChange)
        self->m_onChange();
}

} // namespace platform
