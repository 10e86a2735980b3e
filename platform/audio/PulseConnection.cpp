/*
 * Runs libpulse's threaded main loop and keeps one context connected to the sound server. State
 * changes of the context arrive on libpulse's thread, which tells the registered observers and,
 * after a loss, arms a timer that replaces the context. Other threads make blocking requests
 * through a Call, which holds the loop's lock and sleeps until an answer or a state change signals
 * the loop. Observers instead send requests without waiting, and these are kept by owner so that
 * they can be cancelled. The context, the observers and their requests are all guarded by the
 * loop's lock.
 */
#include "platform/audio/PulseConnection.h"

#include "platform/audio/AudioHardwareErrors.h"
#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseHandles.h"

#include <QCoreApplication>

namespace platform {

namespace {

// In microseconds: 500 * 1000 = 500000, half a second. The message in contextWasLost() spells out
// the same interval.
constexpr pa_usec_t reconnectDelay = 500 * PA_USEC_PER_MSEC;
constexpr auto subscribedEvents = pa_subscription_mask_t(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);

const char* errorText(pa_context* context)
{
    return context ? pa_strerror(pa_context_errno(context)) : "no context";
}

void signalMainLoop(pa_operation*, void* mainLoop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainLoop), 0);
}

} // namespace

// Holds the main loop's lock, unless the caller is libpulse's thread, which holds it already.
class PulseConnection::Lock {
public:
    explicit Lock(const PulseConnection& connection)
        : m_mainLoop(connection.m_mainLoop.get())
    {
        if (m_mainLoop && !pa_threaded_mainloop_in_thread(m_mainLoop))
            pa_threaded_mainloop_lock(m_mainLoop);
        else
            m_mainLoop = nullptr;
    }
    ~Lock()
    {
        if (m_mainLoop)
            pa_threaded_mainloop_unlock(m_mainLoop);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    // Null when this object took no lock, which tells the destructor to leave the loop alone.
    pa_threaded_mainloop* m_mainLoop;
};

std::shared_ptr<PulseConnection> PulseConnection::shared()
{
    // Made on first use and never released, since process-wide holders keep it to the end; closed
    // with the application object, before the statics and the leak check at exit.
    static auto* const connection = [] {
        auto* made = new std::shared_ptr<PulseConnection>(std::make_shared<PulseConnection>());
        qAddPostRoutine([] { shared()->close(); });
        return made;
    }();
    return *connection;
}

PulseConnection::PulseConnection(const QString& serverAddress)
    : m_serverAddress(serverAddress.toUtf8())
    , m_mainLoop(pa_threaded_mainloop_new())
{
    if (!m_mainLoop) {
        qCCritical(lcAudio) << "Could not make libpulse's main loop";
        return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainLoop.get());
    // Made without a time, so it stays idle until scheduleReconnect() arms it. The loop's thread
    // is not running yet, so no lock is needed here.
    m_reconnectTimer = api->time_new(
        api, nullptr,
        [](pa_mainloop_api* loopAPI, pa_time_event* timer, const timeval*, void* connection) {
            auto* self = static_cast<PulseConnection*>(connection);
            loopAPI->time_restart(timer, nullptr);
            // The lost context is replaced from the timer and not from its own state callback,
            // where libpulse is still working with it.
            self->dropContext();
            self->connectContext();
        },
        this);
    if (pa_threaded_mainloop_start(m_mainLoop.get()) < 0) {
        qCCritical(lcAudio) << "Could not start libpulse's main loop";
        // Without a loop, a Call reports that the server is not running, and Lock and close() do
        // nothing.
        m_mainLoop.reset();
        return;
    }
    const Lock lock(*this);
    connectContext();
    // Waits for the first attempt to succeed or fail, so a caller can use the connection right
    // away if the server is up. Waiting releases the lock, so m_context is read afresh on each
    // round.
    while (m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context.get())) && !contextReady())
        pa_threaded_mainloop_wait(m_mainLoop.get());
}

PulseConnection::~PulseConnection()
{
    close();
    m_mainLoop.reset();
}

void PulseConnection::close()
{
    // The exchange lets one caller through, so the destructor can call this again after an earlier
    // close.
    if (!m_mainLoop || m_closed.exchange(true))
        return;
    {
        // The lock ends with this block because pa_threaded_mainloop_stop() joins the loop's
        // thread, which needs the lock to finish.
        const Lock lock(*this);
        m_stopping = true;
        pa_threaded_mainloop_get_api(m_mainLoop.get())->time_restart(m_reconnectTimer, nullptr);
        m_watchers.clear();
        dropContext();
    }
    // The loop itself stays until the destructor: streams still held elsewhere free through its API.
    pa_threaded_mainloop_stop(m_mainLoop.get());
    m_connected = false;
}

bool PulseConnection::isConnected() const
{
    return m_connected;
}

void PulseConnection::addObserver(const void* owner, Observer observer)
{
    const Lock lock(*this);
    m_watchers[owner] = {std::make_shared<const Observer>(std::move(observer)), {}};
}

// The loop's thread holds the lock while it runs callbacks, so a caller on another thread waits
// here for a running one to end. Cancelled requests never call back, so the owner can be destroyed
// after this returns.
void PulseConnection::removeObserver(const void* owner)
{
    const Lock lock(*this);
    const auto watcher = m_watchers.find(owner);
    if (watcher == m_watchers.end())
        return;
    for (const Ref<pa_operation>& request : watcher->second.requests) {
        if (pa_operation_get_state(request.get()) == PA_OPERATION_RUNNING)
            pa_operation_cancel(request.get());
    }
    m_watchers.erase(watcher);
}

// Takes over the caller's reference to the operation and expects the lock to be held. The answer
// goes to the operation's own callback; the reference is kept for removeObserver() to cancel.
void PulseConnection::send(const void* owner, pa_operation* operation, const char* what)
{
    auto request = Ref<pa_operation>::adopt(operation);
    if (!request) {
        qCWarning(lcAudio) << "Could not" << what << "-" << errorText(m_context.get());
        return;
    }
    const auto watcher = m_watchers.find(owner);
    if (watcher == m_watchers.end()) {
        // Its answer would reach an owner that may be gone.
        qCWarning(lcAudio) << "Cancelled a request of no observer:" << what;
        pa_operation_cancel(request.get());
        return;
    }
    // Drops requests that have finished, so the list does not grow with each server event.
    std::erase_if(watcher->second.requests, [](const Ref<pa_operation>& earlier) {
        return pa_operation_get_state(earlier.get()) != PA_OPERATION_RUNNING;
    });
    watcher->second.requests.push_back(std::move(request));
}

void PulseConnection::notify(const std::function<void(const Observer&)>& call)
{
    // An observer may remove itself, or another one, while it is called.
    std::vector<const void*> owners;
    // Works from a copy of the owners and looks each one up again. With A, B and C registered, if
    // A removes B during its call, B is skipped and C is still called.
    for (const auto& [owner, watcher] : m_watchers)
        owners.push_back(owner);
    for (const void* owner : owners) {
        const auto watcher = m_watchers.find(owner);
        if (watcher == m_watchers.end())
            continue;
        // This reference keeps the function alive while it runs, even if the observer removes
        // itself.
        const std::shared_ptr<const Observer> observer = watcher->second.observer;
        call(*observer);
    }
}

void PulseConnection::connectContext()
{
    m_context = Ref<pa_context>::adopt(
        pa_context_new(pa_threaded_mainloop_get_api(m_mainLoop.get()), "platform-audio"));
    if (!m_context) {
        qCWarning(lcAudio) << "Could not make a sound server context";
        scheduleReconnect();
        return;
    }
    pa_context_set_state_callback(m_context.get(), &PulseConnection::contextStateChanged, this);
    pa_context_set_subscribe_callback(
        m_context.get(),
        [](pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* connection) {
            serverEvent(context, int(type), index, connection);
        },
        this);
    // A null address lets libpulse choose the server, and the flag keeps it from starting a daemon
    // itself. An immediate failure takes the same path as a later loss.
    if (pa_context_connect(m_context.get(), m_serverAddress.isEmpty() ? nullptr : m_serverAddress.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        contextWasLost(m_context.get());
}

void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    // Disconnecting changes the context's state. With the callbacks still set, that would be taken
    // for a loss and would schedule another reconnect.
    pa_context_set_state_callback(m_context.get(), nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context.get(), nullptr, nullptr);
    pa_context_disconnect(m_context.get());
    m_context.reset();
}

void PulseConnection::scheduleReconnect()
{
    if (m_stopping)
        return;
    timeval when{};
    // The timer takes an absolute time: armed at 10.8 s, it fires at 11.3 s. Arming it again moves
    // the one timer and does not add a second.
    pa_timeval_add(pa_gettimeofday(&when), reconnectDelay);
    pa_threaded_mainloop_get_api(m_mainLoop.get())->time_restart(m_reconnectTimer, &when);
}

bool PulseConnection::contextReady() const
{
    return m_context && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY;
}

void PulseConnection::contextStateChanged(pa_context* context, void* connection)
{
    auto* self = static_cast<PulseConnection*>(connection);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->contextBecameReady(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->contextWasLost(context);
        break;
    default:
        break;
    }
    // Wakes the calls waiting for an answer that will now never come, and the constructor.
    pa_threaded_mainloop_signal(self->m_mainLoop.get(), 0);
}

void PulseConnection::contextBecameReady(pa_context* context)
{
    qCInfo(lcAudio) << "Connected to the sound server" << pa_context_get_server(context);
    m_unreachableReported = false;
    // Subscribes before the observers are told, so a change that follows their first read of the
    // server's state is announced to them. Dropping the reference does not cancel the operation.
    const auto subscription = Ref<pa_operation>::adopt(pa_context_subscribe(
        context, subscribedEvents,
        [](pa_context* subscribed, int success, void*) {
            if (!success)
                qCWarning(lcAudio) << "Could not subscribe to server events -" << errorText(subscribed);
        },
        nullptr));
    if (!subscription)
        qCWarning(lcAudio) << "Could not subscribe to server events -" << errorText(context);
    m_connected = true;
    notify([context](const Observer& observer) {
        if (observer.connectionChanged)
            observer.connectionChanged(context, true);
    });
}

void PulseConnection::contextWasLost(pa_context* context)
{
    // May run more than once for one loss: the exchange gives true the first time, so observers
    // hear of it once. Failed retries find false and do not notify them.
    const bool wasConnected = m_connected.exchange(false);
    if (wasConnected)
        qCWarning(lcAudio) << "Lost the sound server -" << errorText(context);
    else if (!m_unreachableReported)
        qCWarning(lcAudio) << "Cannot reach the sound server, trying again every 0.5 s -"
                           << errorText(context);
    // Set after a loss too, so the retries that follow stay silent in the log until
    // contextBecameReady() clears it.
    m_unreachableReported = true;
    scheduleReconnect();
    if (!wasConnected)
        return;
    notify([context](const Observer& observer) {
        if (observer.connectionChanged)
            observer.connectionChanged(context, false);
    });
}

void PulseConnection::serverEvent(pa_context* context, int type, uint32_t index, void* connection)
{
    static_cast<PulseConnection*>(connection)->notify([&](const Observer& observer) {
        if (observer.serverEvent)
            observer.serverEvent(context, type, index);
    });
}

PulseConnection::Call::Call(PulseConnection& connection)
    : m_mainLoop(connection.m_mainLoop.get())
{
    if (!m_mainLoop) {
        m_status = AudioHardwareErrors::notRunning();
        return;
    }
    if (connection.m_closed) {
        // No thread answers any more, so nothing needs the lock either.
        m_status = AudioHardwareErrors::notRunning();
        return;
    }
    // Waiting here would block the very thread that has to read the answer.
    if (pa_threaded_mainloop_in_thread(m_mainLoop)) {
        qCWarning(lcAudio) << "Refused a blocking sound server call on the server's own thread";
        m_status = AudioHardwareErrors::make(AudioHardwareIllegalOperationError,
                                             "Audio calls cannot be made on the sound server's thread.");
        return;
    }
    pa_threaded_mainloop_lock(m_mainLoop);
    m_locked = true;
    // The caller learns of this through status(); the loss itself has been logged.
    if (!connection.contextReady()) {
        // The lock stays held although the call has failed; the destructor releases it.
        m_status = AudioHardwareErrors::notRunning();
        return;
    }
    // A reference of its own, because the reconnect timer can replace the connection's context
    // while this call waits. The wait then ends on the old context's state, even if a new one is
    // ready.
    m_context = Ref<pa_context>::retain(connection.m_context.get());
}

PulseConnection::Call::~Call()
{
    // Released before the unlock, since libpulse's objects may be touched only under the lock.
    m_context.reset();
    if (m_locked)
        pa_threaded_mainloop_unlock(m_mainLoop);
}

bool PulseConnection::Call::contextReady() const
{
    return m_context && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY;
}

// Takes over the reference to the operation. Success means that the server answered, not that it
// agreed; the outcome is in what the operation's own callback received.
Status PulseConnection::Call::wait(pa_operation* operation, const char* what)
{
    const auto request = Ref<pa_operation>::adopt(operation);
    if (!request)
        return refusal(what);
    pa_operation_set_state_callback(request.get(), &signalMainLoop, m_mainLoop);
    // Waiting releases the lock so that the loop can run the callbacks. A signal wakes all waiting
    // threads, whichever request it was for, so the state is checked again each time.
    while (pa_operation_get_state(request.get()) == PA_OPERATION_RUNNING && contextReady())
        pa_threaded_mainloop_wait(m_mainLoop);
    pa_operation_set_state_callback(request.get(), nullptr, nullptr);
    if (pa_operation_get_state(request.get()) == PA_OPERATION_DONE)
        return {};
    // Keeps a late answer from reaching a callback whose data may be gone once the caller returns.
    pa_operation_cancel(request.get());
    qCWarning(lcAudio) << "The sound server went away before it answered:" << what;
    return AudioHardwareErrors::notRunning();
}

// The condition is tested with the lock held, and whatever makes it true must also signal the
// loop, as wake() does, or the wait goes on.
Status PulseConnection::Call::waitUntil(const std::function<bool()>& done, const char* what)
{
    if (!m_status)
        return m_status;
    while (!done() && contextReady())
        pa_threaded_mainloop_wait(m_mainLoop);
    // Tested again because the condition may have come true just as the connection was lost; that
    // counts as success.
    if (done())
        return {};
    qCWarning(lcAudio) << "The sound server went away before it answered:" << what;
    return AudioHardwareErrors::notRunning();
}

void PulseConnection::Call::wake(pa_threaded_mainloop* mainLoop)
{
    pa_threaded_mainloop_signal(mainLoop, 0);
}

Error PulseConnection::Call::refusal(const char* what) const
{
    // libpulse returns no operation both when the connection is gone and when it rejects the
    // request, so the context's state decides which error the caller gets.
    if (!contextReady()) {
        qCWarning(lcAudio) << "Could not" << what << "- the sound server went away";
        return AudioHardwareErrors::notRunning();
    }
    qCWarning(lcAudio) << "The sound server refused to" << what << "-" << errorText(m_context.get());
    return AudioHardwareErrors::refused();
}

} // namespace platform
