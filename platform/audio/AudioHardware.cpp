#include "platform/audio/AudioHardware.h"

#include "platform/core/Localization.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>
#include <pulse/pulseaudio.h>

namespace platform {

namespace {

constexpr pa_usec_t reconnectDelay = 500 * PA_USEC_PER_MSEC;

Error hardwareError(qint32 code, const char* description)
{
    return Error(AudioHardwareErrorDomain, code, {{LocalizedDescriptionKey, localized(description)}});
}

bool isValidVolume(float volume)
{
    return std::isfinite(volume) && volume >= 0.0f && volume <= 1.0f;
}

pa_volume_t toServerVolume(float volume)
{
    return pa_volume_t(std::lround(double(volume) * PA_VOLUME_NORM));
}

} // namespace

// One device and the side of it a call addresses: a sink, a source, or a sink's monitor.
struct AudioHardware::Target {
    bool isSink = false;
    QString name;
    QString description;
    pa_cvolume volume{};
    bool muted = false;
};

// What a blocking request collects; its callbacks run on libpulse's thread.
struct AudioHardware::Operation {
    explicit Operation(pa_threaded_mainloop* loop)
        : mainLoop(loop)
    {}

    pa_threaded_mainloop* mainLoop;
    bool succeeded = false;
    bool found = false;
    Target target;
    QString monitorName;
    QStringList names;
    QString defaultSinkName;

    void finish() { pa_threaded_mainloop_signal(mainLoop, 0); }

    static void onSuccess(pa_context*, int success, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        self->succeeded = success != 0;
        self->finish();
    }
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        if (eol != 0) {
            self->succeeded = eol > 0;
            self->finish();
            return;
        }
        self->found = true;
        self->target = {true, QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                        info->volume, info->mute != 0};
        self->monitorName = QString::fromUtf8(info->monitor_source_name);
        self->names << self->target.name;
    }
    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        if (eol != 0) {
            self->succeeded = eol > 0;
            self->finish();
            return;
        }
        self->found = true;
        self->target = {false, QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                        info->volume, info->mute != 0};
        if (info->monitor_of_sink == PA_INVALID_INDEX)
            self->names << self->target.name;
    }
    static void onServerInfo(pa_context*, const pa_server_info* info, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        self->succeeded = info != nullptr;
        if (info && info->default_sink_name)
            self->defaultSinkName = QString::fromUtf8(info->default_sink_name);
        self->finish();
    }
};

// Holds libpulse's main-loop lock for one call.
class MainLoopLock {
public:
    explicit MainLoopLock(pa_threaded_mainloop* mainLoop)
        : m_mainLoop(mainLoop)
    {
        pa_threaded_mainloop_lock(m_mainLoop);
    }
    ~MainLoopLock() { pa_threaded_mainloop_unlock(m_mainLoop); }
    MainLoopLock(const MainLoopLock&) = delete;
    MainLoopLock& operator=(const MainLoopLock&) = delete;

private:
    pa_threaded_mainloop* m_mainLoop;
};

// Holds the main-loop lock for one blocking call and says whether the call can go ahead.
class AudioHardware::CallGuard {
public:
    explicit CallGuard(const AudioHardware& hardware)
        : m_mainLoop(hardware.m_mainLoop)
    {
        // Waiting for an answer on the thread that delivers it would never end.
        if (pa_threaded_mainloop_in_thread(m_mainLoop)) {
            m_status = hardwareError(AudioHardwareIllegalOperationError,
                                     "Audio calls cannot be made on the sound server's thread.");
            return;
        }
        pa_threaded_mainloop_lock(m_mainLoop);
        m_locked = true;
        if (!hardware.contextReady())
            m_status = hardware.notRunning();
    }
    ~CallGuard()
    {
        if (m_locked)
            pa_threaded_mainloop_unlock(m_mainLoop);
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    const Status& status() const { return m_status; }

private:
    pa_threaded_mainloop* m_mainLoop;
    bool m_locked = false;
    Status m_status;
};

AudioHardware& AudioHardware::shared()
{
    // Made on first use and never released: the connection lives as long as the process.
    static AudioHardware* const hardware = new AudioHardware;
    return *hardware;
}

AudioHardware::AudioHardware(const QString& serverAddress)
    : m_serverAddress(serverAddress)
    , m_mainLoop(pa_threaded_mainloop_new())
{
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    pa_threaded_mainloop_start(m_mainLoop);
    const MainLoopLock lock(m_mainLoop);
    connectContext();
    while (m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && !contextReady())
        pa_threaded_mainloop_wait(m_mainLoop);
    if (contextReady()) {
        const Result<QString> name = serverDefaultSinkName();
        m_defaultSinkName = name ? name.value() : QString();
    }
}

AudioHardware::~AudioHardware()
{
    {
        const MainLoopLock lock(m_mainLoop);
        m_stopping = true;
        if (m_reconnectTimer)
            pa_threaded_mainloop_get_api(m_mainLoop)->time_free(m_reconnectTimer);
        m_reconnectTimer = nullptr;
        dropContext();
    }
    pa_threaded_mainloop_stop(m_mainLoop);
    pa_threaded_mainloop_free(m_mainLoop);
}

void AudioHardware::connectContext()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainLoop), "audio-hardware");
    pa_context_set_state_callback(m_context, &AudioHardware::contextStateChanged, this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* hardware) {
            serverEvent(context, int(type), index, hardware);
        },
        this);
    const QByteArray address = m_serverAddress.toUtf8();
    if (pa_context_connect(m_context, address.isEmpty() ? nullptr : address.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        scheduleReconnect();
}

void AudioHardware::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_connected = false;
}

void AudioHardware::scheduleReconnect()
{
    if (m_stopping || m_reconnectTimer)
        return;
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), reconnectDelay);
    m_reconnectTimer =
        pa_threaded_mainloop_get_api(m_mainLoop)
            ->time_new(
                pa_threaded_mainloop_get_api(m_mainLoop), &when,
                [](pa_mainloop_api* api, pa_time_event* timer, const timeval*, void* hardware) {
                    auto* self = static_cast<AudioHardware*>(hardware);
                    api->time_free(timer);
                    self->m_reconnectTimer = nullptr;
                    self->dropContext();
                    self->connectContext();
                },
                this);
}

void AudioHardware::contextStateChanged(pa_context* context, void* hardware)
{
    auto* self = static_cast<AudioHardware*>(hardware);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_connected = true;
        pa_operation_unref(pa_context_subscribe(context,
                                                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK |
                                                                       PA_SUBSCRIPTION_MASK_SOURCE |
                                                                       PA_SUBSCRIPTION_MASK_SERVER),
                                                nullptr, nullptr));
        if (self->m_everConnected) {
            self->postDevicesChanged();
            self->requestDefaultSinkName();
        }
        self->m_everConnected = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->m_connected = false;
        self->scheduleReconnect();
        break;
    default:
        break;
    }
    pa_threaded_mainloop_signal(self->m_mainLoop, 0);
}

void AudioHardware::serverEvent(pa_context*, int type, uint32_t, void* hardware)
{
    auto* self = static_cast<AudioHardware*>(hardware);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // The server reports many changes this way; only a new default sink name counts.
        self->requestDefaultSinkName();
    } else if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->postDevicesChanged();
    }
}

void AudioHardware::requestDefaultSinkName()
{
    pa_operation* operation = pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* hardware) {
            auto* self = static_cast<AudioHardware*>(hardware);
            if (!info || !info->default_sink_name)
                return;
            const QString name = QString::fromUtf8(info->default_sink_name);
            if (name == self->m_defaultSinkName)
                return;
            const bool wasKnown = !self->m_defaultSinkName.isEmpty();
            self->m_defaultSinkName = name;
            if (wasKnown)
                QMetaObject::invokeMethod(self, &AudioHardware::defaultOutputDeviceChanged,
                                          Qt::QueuedConnection);
        },
        this);
    if (operation)
        pa_operation_unref(operation);
}

void AudioHardware::postDevicesChanged()
{
    if (m_devicesChangedPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_devicesChangedPending = false;
            emit devicesChanged();
        },
        Qt::QueuedConnection);
}

bool AudioHardware::isConnected() const
{
    return m_connected;
}

bool AudioHardware::contextReady() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

Status AudioHardware::notRunning() const
{
    return hardwareError(AudioHardwareNotRunningError, "The sound server is not running.");
}

Status AudioHardware::waitFor(pa_operation* operation, Operation& state)
{
    if (!operation)
        return contextReady()
                   ? hardwareError(AudioHardwareUnspecifiedError, "The sound server refused the request.")
                   : notRunning();
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && contextReady())
        pa_threaded_mainloop_wait(m_mainLoop);
    const bool completed = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!completed)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!completed || !contextReady())
        return notRunning();
    Q_UNUSED(state);
    return {};
}

Status AudioHardware::request(pa_operation* operation, Operation& state)
{
    if (const Status status = waitFor(operation, state); !status)
        return status;
    if (!state.succeeded)
        return hardwareError(AudioHardwareUnspecifiedError, "The sound server refused the request.");
    return {};
}

AudioDeviceID AudioHardware::idForName(const QString& name)
{
    const auto known = m_ids.constFind(name);
    if (known != m_ids.constEnd())
        return *known;
    const AudioDeviceID id = m_nextID++;
    m_ids.insert(name, id);
    m_names.insert(id, name);
    return id;
}

Result<AudioHardware::Target> AudioHardware::target(AudioDeviceID device, AudioScope scope)
{
    const auto name = m_names.constFind(device);
    if (name == m_names.constEnd())
        return hardwareError(AudioHardwareBadDeviceError, "There is no such audio device.");
    const QByteArray serverName = name->toUtf8();
    Operation sink{m_mainLoop};
    if (const Status status = waitFor(pa_context_get_sink_info_by_name(m_context, serverName.constData(),
                                                                       &Operation::onSinkInfo, &sink),
                                      sink);
        !status)
        return status.error();
    if (sink.found && scope == AudioScope::Output)
        return sink.target;
    const QByteArray sourceName = sink.found ? sink.monitorName.toUtf8() : serverName;
    Operation source{m_mainLoop};
    if (const Status status = waitFor(pa_context_get_source_info_by_name(m_context, sourceName.constData(),
                                                                         &Operation::onSourceInfo, &source),
                                      source);
        !status)
        return status.error();
    if (!source.found)
        return hardwareError(AudioHardwareBadDeviceError, "There is no such audio device.");
    if (scope == AudioScope::Output)
        return hardwareError(AudioHardwareIllegalOperationError, "The audio device has no output.");
    if (sink.found)
        source.target.description = sink.target.description;
    return source.target;
}

Result<QString> AudioHardware::serverDefaultSinkName()
{
    Operation server{m_mainLoop};
    if (const Status status =
            waitFor(pa_context_get_server_info(m_context, &Operation::onServerInfo, &server), server);
        !status)
        return status.error();
    return server.defaultSinkName;
}

Result<QList<AudioDeviceID>> AudioHardware::devices()
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    Operation sinks{m_mainLoop};
    if (const Status status =
            waitFor(pa_context_get_sink_info_list(m_context, &Operation::onSinkInfo, &sinks), sinks);
        !status)
        return status.error();
    Operation sources{m_mainLoop};
    if (const Status status =
            waitFor(pa_context_get_source_info_list(m_context, &Operation::onSourceInfo, &sources), sources);
        !status)
        return status.error();
    QList<AudioDeviceID> ids;
    for (const QString& name : sinks.names + sources.names)
        ids << idForName(name);
    return ids;
}

Result<AudioDeviceID> AudioHardware::deviceForUID(const QString& uniqueID)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    if (uniqueID.isEmpty())
        return hardwareError(AudioHardwareBadDeviceError, "There is no such audio device.");
    const QByteArray name = uniqueID.toUtf8();
    Operation sink{m_mainLoop};
    if (const Status status = waitFor(
            pa_context_get_sink_info_by_name(m_context, name.constData(), &Operation::onSinkInfo, &sink),
            sink);
        !status)
        return status.error();
    if (sink.found)
        return idForName(sink.target.name);
    Operation source{m_mainLoop};
    if (const Status status = waitFor(pa_context_get_source_info_by_name(m_context, name.constData(),
                                                                         &Operation::onSourceInfo, &source),
                                      source);
        !status)
        return status.error();
    if (!source.found)
        return hardwareError(AudioHardwareBadDeviceError, "There is no such audio device.");
    return idForName(source.target.name);
}

Result<QString> AudioHardware::deviceUID(AudioDeviceID device)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = targetInEitherScope(device);
    return found ? Result<QString>(found->name) : Result<QString>(found.error());
}

Result<QString> AudioHardware::deviceName(AudioDeviceID device)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = targetInEitherScope(device);
    return found ? Result<QString>(found->description) : Result<QString>(found.error());
}

// A sink answers for its output side; a source (or a sink's monitor) for its input side.
Result<AudioHardware::Target> AudioHardware::targetInEitherScope(AudioDeviceID device)
{
    const Result<Target> output = target(device, AudioScope::Output);
    return output ? output : target(device, AudioScope::Input);
}

Result<bool> AudioHardware::isOutputDevice(AudioDeviceID device)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = target(device, AudioScope::Input);
    if (!found)
        return found.error();
    return m_names.value(device) != found->name; // an output device's input side is its monitor
}

Result<AudioDeviceID> AudioHardware::defaultOutputDevice()
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<QString> name = serverDefaultSinkName();
    if (!name)
        return name.error();
    if (name->isEmpty())
        return NoAudioDevice;
    return idForName(*name);
}

Status AudioHardware::setDefaultOutputDevice(AudioDeviceID device)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> sink = target(device, AudioScope::Output);
    if (!sink)
        return sink.error();
    const QByteArray name = sink->name.toUtf8();
    Operation set{m_mainLoop};
    return request(pa_context_set_default_sink(m_context, name.constData(), &Operation::onSuccess, &set),
                   set);
}

Result<float> AudioHardware::volume(AudioDeviceID device, AudioScope scope)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    return float(double(pa_cvolume_avg(&found->volume)) / PA_VOLUME_NORM);
}

Result<std::pair<int, int>> AudioHardware::preferredStereoChannels(AudioDeviceID device, AudioScope scope)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    if (found->volume.channels < 2)
        return hardwareError(AudioHardwareIllegalOperationError, "The audio device has no stereo channels.");
    return std::pair{1, 2};
}

Result<bool> AudioHardware::isMuted(AudioDeviceID device, AudioScope scope)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status().error();
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    return found->muted;
}

Status AudioHardware::writeVolume(const Target& device, const pa_cvolume& volume)
{
    const QByteArray name = device.name.toUtf8();
    Operation set{m_mainLoop};
    pa_operation* operation = device.isSink
                                  ? pa_context_set_sink_volume_by_name(m_context, name.constData(), &volume,
                                                                       &Operation::onSuccess, &set)
                                  : pa_context_set_source_volume_by_name(m_context, name.constData(), &volume,
                                                                         &Operation::onSuccess, &set);
    return request(operation, set);
}

Status AudioHardware::setVolume(AudioDeviceID device, AudioScope scope, float volume)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status();
    if (!isValidVolume(volume))
        return hardwareError(AudioHardwareIllegalOperationError, "The volume must lie between 0 and 1.");
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    pa_cvolume newVolume = found->volume;
    pa_cvolume_set(&newVolume, found->volume.channels, toServerVolume(volume));
    return writeVolume(*found, newVolume);
}

Status AudioHardware::setChannelVolume(AudioDeviceID device, AudioScope scope, int channel, float volume)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status();
    if (!isValidVolume(volume))
        return hardwareError(AudioHardwareIllegalOperationError, "The volume must lie between 0 and 1.");
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    if (channel < 1 || channel > int(found->volume.channels))
        return hardwareError(AudioHardwareIllegalOperationError, "The audio device has no such channel.");
    pa_cvolume newVolume = found->volume;
    newVolume.values[channel - 1] = toServerVolume(volume);
    return writeVolume(*found, newVolume);
}

Status AudioHardware::setMuted(AudioDeviceID device, AudioScope scope, bool muted)
{
    const CallGuard guard(*this);
    if (!guard.status())
        return guard.status();
    const Result<Target> found = target(device, scope);
    if (!found)
        return found.error();
    const QByteArray name = found->name.toUtf8();
    Operation set{m_mainLoop};
    pa_operation* operation = found->isSink
                                  ? pa_context_set_sink_mute_by_name(m_context, name.constData(), muted,
                                                                     &Operation::onSuccess, &set)
                                  : pa_context_set_source_mute_by_name(m_context, name.constData(), muted,
                                                                       &Operation::onSuccess, &set);
    return request(operation, set);
}

} // namespace platform
