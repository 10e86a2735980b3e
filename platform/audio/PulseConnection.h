#pragma once

#include "platform/core/Owned.h"
#include "platform/core/Ref.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_time_event;

namespace platform {

// One client of the sound server (PulseAudio, or PipeWire's pulse server): libpulse's threaded main loop
// and a context on it, subscribed to sink, source and server events. When the server goes away the
// connection tries again every 0.5 s until it answers. Its observers hear of each connection and loss
// and of every event; blocking requests go through a Call.
//
// Threads: observers are called on libpulse's thread with the main loop locked, and may send requests
// from there (send()), never wait for one. A Call may be made on any thread except libpulse's own, where
// it fails at once, since waiting there for an answer that thread has to deliver would never end.
// addObserver() and removeObserver() are safe from any thread; once removeObserver() has returned the
// observer is never called again and its requests still under way are cancelled. Destroy the connection
// on any thread but libpulse's.
class PulseConnection {
public:
    struct Observer {
        // The context became ready (connected) or was lost; not called for failed attempts in between.
        std::function<void(pa_context* context, bool connected)> connectionChanged;
        // A subscribed event: a pa_subscription_event_type_t and the index of what it concerns.
        std::function<void(pa_context* context, int type, uint32_t index)> serverEvent;
    };

    // The process-wide connection, to the server libpulse finds by itself (PULSE_SERVER etc.); made on
    // first use and closed when the application object goes, so that no libpulse thread outlives it.
    static std::shared_ptr<PulseConnection> shared();

    // A connection of its own; an empty address means the server libpulse finds by itself. Returns
    // once the first attempt has succeeded or failed.
    explicit PulseConnection(const QString& serverAddress = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isConnected() const;

    // Ends the connection for good: the context goes, every observer is dropped and libpulse's thread
    // is joined. Later calls fail as when no server answers. Not on libpulse's thread.
    void close();

    // An owner has one observer; owner is any address that stays unique while it observes (its this).
    void addObserver(const void* owner, Observer observer);
    void removeObserver(const void* owner);

    // Sends a request whose answer arrives in its callback, on behalf of an observer, with the main loop
    // locked (inside an observer call, or a Call): takes the operation over, logs when the request
    // could not be sent, and cancels it when the observer is removed first.
    void send(const void* owner, pa_operation* operation, const char* what);

    class Call;

private:
    class Lock;
    struct Watcher {
        std::shared_ptr<const Observer> observer;
        std::vector<Ref<pa_operation>> requests;
    };

    // Called with the main loop locked.
    void connectContext();
    void dropContext();
    void scheduleReconnect();
    bool contextReady() const;
    void contextBecameReady(pa_context* context);
    void contextWasLost(pa_context* context);
    void notify(const std::function<void(const Observer&)>& call);

    static void contextStateChanged(pa_context* context, void* connection);
    static void serverEvent(pa_context* context, int type, uint32_t index, void* connection);

    const QByteArray m_serverAddress;
    Owned<pa_threaded_mainloop> m_mainLoop;
    pa_time_event* m_reconnectTimer = nullptr; // made on the main loop and freed with it
    Ref<pa_context> m_context;
    bool m_stopping = false;
    std::atomic<bool> m_closed = false;
    bool m_unreachableReported = false;
    std::atomic<bool> m_connected = false;
    std::map<const void*, Watcher> m_watchers;
};

// One blocking use of the connection: holds the main loop's lock while it lives and says whether the
// server can be asked (status()). Requests are made on context() and waited for with wait().
class PulseConnection::Call {
public:
    explicit Call(PulseConnection& connection);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    const Status& status() const { return m_status; }
    pa_context* context() const { return m_context.get(); }

    // Waits until the request has been answered (its callback has run); an error, logged with what,
    // when it could not be sent or the server went away meanwhile.
    Status wait(pa_operation* operation, const char* what);
    // Waits until done() holds, checked each time libpulse's thread calls wake() on this main loop; an
    // error, logged with what, when the server went away first.
    Status waitUntil(const std::function<bool()>& done, const char* what);
    // Wakes the calls waiting in waitUntil(); for libpulse's thread, from a callback.
    static void wake(pa_threaded_mainloop* mainLoop);
    pa_threaded_mainloop* mainLoop() const { return m_mainLoop; }
    // The error of a request the server answered with a failure, logged with what.
    Error refusal(const char* what) const;

private:
    bool contextReady() const;

    pa_threaded_mainloop* m_mainLoop = nullptr;
    bool m_locked = false;
    Ref<pa_context> m_context;
    Status m_status;
};

} // namespace platform
