#pragma once

#include "platform/media/CaptureDevice.h"
#include "platform/media/GstRef.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

class DefaultSourceWatcher;

// The cameras (v4l2 and other GStreamer providers) and the sound server's audio inputs, watched by a
// GstDeviceMonitor. Unique ids are stable: a source's name for audio inputs; for cameras the provider's
// "device.unique-id" property, else the /dev/v4l/by-id (or by-path) name, never /dev/videoN; devices
// without such an id are left out. Monitor sources are never listed, except the monitor of a sink named
// as a loopback sink, which is listed as an audio input under the sink's name. A device keeps its
// CaptureDevice object while it stays.
//
// GStreamer's pulse provider keeps what it listed when the sound server goes away and never connects
// again, so the monitor is started afresh whenever the process-wide sound-server connection is made or
// lost: while the server is away no audio input is listed, and once it is back its inputs and default are.
//
// Threads: made on the main thread, and devicesChanged() is emitted there after the list has changed.
// The look-ups may be called from any thread. Monitor messages arrive on GStreamer's threads, and the
// sound server's news on libpulse's; both only schedule work on the main thread.
class CaptureDeviceRegistry : public QObject {
    Q_OBJECT
public:
    static CaptureDeviceRegistry& shared();

    QList<std::shared_ptr<CaptureDevice>> devices(MediaType type) const;
    std::shared_ptr<CaptureDevice> device(const QString& uniqueID) const;
    // The first camera; for audio the sound server's current default source unless that is a monitor, else
    // the first other input. Null when there is none.
    std::shared_ptr<CaptureDevice> defaultDevice(MediaType type) const;

    // Sinks whose monitor is an audio input of its own (loopback devices), by sink name.
    void setLoopbackSinkNames(const QStringList& names);
    QStringList loopbackSinkNames() const;

signals:
    void devicesChanged();

private:
    CaptureDeviceRegistry();
    ~CaptureDeviceRegistry() override;

    void startMonitor();
    void releaseMonitor();
    void stopMonitor();
    void restartMonitor();
    static GstBusSyncReply handleBusMessage(GstBus* bus, GstMessage* message, gpointer registry);
    void scheduleRefresh();
    void refresh();

    DeviceMonitorRef m_monitor;
    std::unique_ptr<DefaultSourceWatcher> m_defaultSourceWatcher;
    std::atomic<bool> m_refreshScheduled = false;
    std::atomic<bool> m_restartScheduled = false;
    mutable std::mutex m_mutex;
    QList<std::shared_ptr<CaptureDevice>> m_devices;
    QString m_defaultAudioID;
    QStringList m_loopbackSinkNames;
};

} // namespace platform
