#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_server_info;

namespace platform {

class PulseConnection;

// Follows the sound server for the capture-device registry, whose GStreamer provider reports neither a
// change of the default source nor a restart of the server: whether the server is reachable, and its
// default source name.
//
// Threads: the callbacks run on libpulse's thread: defaultSourceChanged whenever the name changed (also to
// or from none), connectionChanged when the connection was made or lost. isConnected() and
// defaultSourceName() may be called from any thread; the name is empty while the server cannot be
// reached. After the destructor has returned no callback runs.
class DefaultSourceWatcher {
public:
    struct Callbacks {
        std::function<void()> defaultSourceChanged;
        std::function<void(bool connected)> connectionChanged;
    };

    DefaultSourceWatcher(Callbacks callbacks, std::shared_ptr<PulseConnection> connection);
    ~DefaultSourceWatcher();
    DefaultSourceWatcher(const DefaultSourceWatcher&) = delete;
    DefaultSourceWatcher& operator=(const DefaultSourceWatcher&) = delete;

    // Whether the server's defaults have been read since the last connection.
    bool isConnected() const;
    QString defaultSourceName() const;

private:
    // Called on libpulse's thread.
    void connectionChanged(pa_context* context, bool connected);
    void requestServerInfo(pa_context* context);
    void serverInfoArrived(const pa_server_info* info);
    void setDefaultSourceName(bool connected, const QString& name);

    const Callbacks m_callbacks;
    const std::shared_ptr<PulseConnection> m_connection;
    mutable std::mutex m_mutex;
    bool m_connected = false;
    QString m_defaultSourceName;
};

} // namespace platform
