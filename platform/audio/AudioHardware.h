#pragma once

#include "platform/audio/AudioHardwareErrors.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <utility>

struct pa_cvolume;

namespace platform {

// A device id handed out by this layer: stable for a device name for the life of the AudioHardware
// object, never reused; 0 is no device.
using AudioDeviceID = quint32;
inline constexpr AudioDeviceID NoAudioDevice = 0;

enum class AudioScope { Output, Input };

// The sound server's audio devices (PulseAudio, or PipeWire's pulse server): sinks are output devices,
// sources input devices; a sink's input scope is its monitor. A device's unique id is its server name,
// its name the server's description. Monitor sources are not listed as devices of their own.
//
// Threads: every call blocks until the server answers and may be made from any thread except libpulse's
// own (where it fails with AudioHardwareIllegalOperationError); the signals are emitted on the thread
// of this object, the main thread. While the server is away every call fails at once with
// AudioHardwareNotRunningError; the connection comes back by itself and devicesChanged() is emitted.
// defaultOutputDeviceChanged() is emitted only when the default sink's name changed, and once when the
// connection comes back (the default may have changed while the server was away).
class AudioHardware : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, on the process-wide PulseConnection.
    static AudioHardware& shared();

    // A connection of its own; an empty address means the server libpulse finds by itself.
    explicit AudioHardware(const QString& serverAddress = {});
    ~AudioHardware() override;

    bool isConnected() const;

    // Output devices, then input devices, each in the server's order.
    Result<QList<AudioDeviceID>> devices();
    Result<AudioDeviceID> deviceForUID(const QString& uniqueID);
    Result<QString> deviceUID(AudioDeviceID device);
    Result<QString> deviceName(AudioDeviceID device);
    Result<bool> isOutputDevice(AudioDeviceID device);

    // The server's clients: for each, its name and, when it tells it, the name of its program file.
    Result<QStringList> clientNames();

    Result<AudioDeviceID> defaultOutputDevice();
    Status setDefaultOutputDevice(AudioDeviceID device);

    // Volume as a scalar from 0 (silent) to 1 (the device's normal volume).
    Result<float> volume(AudioDeviceID device, AudioScope scope);
    Status setVolume(AudioDeviceID device, AudioScope scope, float volume);
    // The device's first two channels (1-based), or an error for a device with fewer.
    Result<std::pair<int, int>> preferredStereoChannels(AudioDeviceID device, AudioScope scope);
    Status setChannelVolume(AudioDeviceID device, AudioScope scope, int channel, float volume);
    Result<bool> isMuted(AudioDeviceID device, AudioScope scope);
    Status setMuted(AudioDeviceID device, AudioScope scope, bool muted);

signals:
    void devicesChanged();
    void defaultOutputDeviceChanged();

private:
    struct Target;
    struct Operation;

    explicit AudioHardware(std::shared_ptr<PulseConnection> connection);
    void observeConnection();

    // Called with the main loop locked, through a call's context.
    Status request(PulseConnection::Call& call, pa_operation* operation, const Operation& state,
                   const char* what);
    Status writeVolume(PulseConnection::Call& call, const Target& device, const pa_cvolume& volume);
    AudioDeviceID idForName(const QString& name);
    Result<Target> target(PulseConnection::Call& call, AudioDeviceID device, AudioScope scope);
    Result<Target> targetInEitherScope(PulseConnection::Call& call, AudioDeviceID device);
    Result<QString> serverDefaultSinkName(PulseConnection::Call& call);

    // Called on libpulse's thread.
    void serverEvent(pa_context* context, int type);
    void requestDefaultSinkName(pa_context* context);
    void defaultSinkNameArrived(const QString& name);
    void postDevicesChanged();

    const std::shared_ptr<PulseConnection> m_connection;
    std::atomic<bool> m_devicesChangedPending = false;
    // Set on libpulse's thread when the connection came back; the next default name is then reported.
    bool m_reportNextDefaultSinkName = false;
    // Guarded by the main loop's lock.
    QString m_defaultSinkName;
    QHash<QString, AudioDeviceID> m_ids;
    QHash<AudioDeviceID, QString> m_names;
    AudioDeviceID m_nextID = 1;
};

} // namespace platform
