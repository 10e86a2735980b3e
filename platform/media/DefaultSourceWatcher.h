#pragma once

#include <QString>
#include <functional>
#include <mutex>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_server_info;

namespace platform {

// Follows the sound server's default source name (GStreamer's pulse provider does not report a change of
// the default). onChange is called on libpulse's thread whenever the name changes; defaultSourceName()
// may be called from any thread and is empty while the server cannot be reached.
class DefaultSourceWatcher {
public:
    explicit DefaultSourceWatcher(std::function<void()> onChange);
    ~DefaultSourceWatcher();
    DefaultSourceWatcher(const DefaultSourceWatcher&) = delete;
    DefaultSourceWatcher& operator=(const DefaultSourceWatcher&) = delete;

    bool isConnected() const;
    QString defaultSourceName() const;

private:
    static void contextStateChanged(pa_context* context, void* watcher);
    static void serverInfoArrived(pa_context* context, const pa_server_info* info, void* watcher);
    void requestServerInfo();

    const std::function<void()> m_onChange;
    pa_threaded_mainloop* m_mainLoop = nullptr;
    pa_context* m_context = nullptr;
    mutable std::mutex m_mutex;
    bool m_connected = false;
    QString m_defaultSourceName;
};

} // namespace platform
