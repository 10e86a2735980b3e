#pragma once

#include "platform/core/Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <utility>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_time_event;
struct pa_cvolume;

namespace platform {

// A device id handed out by this layer: stable for a device name for the life of the AudioHardware
// object, never reused; 0 is no device.
using AudioDeviceID = quint32;
inline constexpr AudioDeviceID NoAudioDevice = 0;

enum class AudioScope { Output, Input };

inline const QString AudioHardwareErrorDomain = QStringLiteral("PlatformAudioHardwareErrorDomain");

// Error codes of AudioHardwareErrorDomain (four-character codes).
enum AudioHardwareError : qint32 {
    AudioHardwareNotRunningError = 0x73746f70,       // 'stop': no sound server connection
    AudioHardwareBadDeviceError = 0x21646576,        // '!dev': no such device
    AudioHardwareIllegalOperationError = 0x6e6f7065, // 'nope': the device cannot do that, or a bad value
    AudioHardwareUnspecifiedError = 0x77686174,      // 'what': the server refused
};

// The sound server's audio devices (PulseAudio, or PipeWire's pulse server): sinks are output devices,
// sources input devices; a sink's input scope is its monitor. A device's unique id is its server name,
// its name the server's description. Monitor sources are not listed as devices of their own.
//
// Threads: every call blocks until the server answers and may be made from any thread except from a
// slot connected with Qt::DirectConnection inside libpulse's thread (there is none: the signals are
// emitted on the thread of this object, the main thread). While the server is away every call fails
// at once with AudioHardwareNotRunningError; the object reconnects by itself and then emits
// devicesChanged(). defaultOutputDeviceChanged() is emitted only when the default sink's name changed.
class AudioHardware : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, on the server libpulse finds by itself (PULSE_SERVER etc.).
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
    class CallGuard;

    // Called with the main loop locked.
    void connectContext();
    void dropContext();
    void scheduleReconnect();
    bool contextReady() const;
    Status waitFor(pa_operation* operation, Operation& state);
    // Waits for a request that answers success or failure; a failure is the server's refusal.
    Status request(pa_operation* operation, Operation& state);
    Status writeVolume(const Target& device, const pa_cvolume& volume);
    Status notRunning() const;
    AudioDeviceID idForName(const QString& name);
    Result<Target> target(AudioDeviceID device, AudioScope scope);
    Result<Target> targetInEitherScope(AudioDeviceID device);
    Result<QString> serverDefaultSinkName();
    void requestDefaultSinkName();
    void postDevicesChanged();

    static void contextStateChanged(pa_context* context, void* hardware);
    static void serverEvent(pa_context* context, int type, uint32_t index, void* hardware);

    QString m_serverAddress;
    pa_threaded_mainloop* m_mainLoop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_reconnectTimer = nullptr;
    bool m_everConnected = false;
    bool m_stopping = false;
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_devicesChangedPending = false;
    QString m_defaultSinkName;
    QHash<QString, AudioDeviceID> m_ids;
    QHash<AudioDeviceID, QString> m_names;
    AudioDeviceID m_nextID = 1;
};

} // namespace platform
