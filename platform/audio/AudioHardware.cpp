/*
 * Answers questions about audio devices, and changes them, by blocking requests to the sound
 * server. A request opens a PulseConnection::Call, checks its status, turns the numeric id into a
 * server name and asks the server afresh, so volumes and mute states are not cached. The ids exist
 * only in this object's two tables; the server knows names. Apart from the requests, an observer
 * on the same connection receives server events and turns them into Qt signals, queued to the
 * object's own thread. The last default sink name is kept to tell a real change of default from
 * other server events.
 */
#include "platform/audio/AudioHardware.h"

#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseHandles.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

namespace platform {

namespace {

// NaN and the infinities are refused too, as std::lround() has no defined result for them.
bool isValidVolume(float volume)
{
    return std::isfinite(volume) && volume >= 0.0f && volume <= 1.0f;
}

pa_volume_t toServerVolume(float volume)
{
    return pa_volume_t(std::lround(double(volume) * PA_VOLUME_NORM));
}

// Refusals of what the caller asked for share one error code and differ in their description.
Error badValue(const char* description)
{
    return AudioHardwareErrors::make(AudioHardwareIllegalOperationError, description);
}

} // namespace

// One device and the side of it a call addresses: a sink, a source, or a sink's monitor.
struct AudioHardware::Target {
    // Decides between the server's sink and source calls when a volume or mute state is written.
    bool isSink = false;
    // The name on the server of the side addressed: for an output device's input side this is the
    // monitor's name, not the sink's. isOutputDevice() relies on that difference.
    QString name;
    QString description;
    // Also carries the number of channels, against which channel requests are checked.
    pa_cvolume volume{};
    bool muted = false;
};

// What a blocking request collects; its callbacks run on libpulse's thread.
struct AudioHardware::Operation {
    // Stays false until a callback reports success, so a request whose callback never ran does not
    // pass for a success.
    bool succeeded = false;
    // Kept apart from succeeded: a lookup of an unknown name ends with an error from the server,
    // and target() must read that as "not there" and go on.
    bool found = false;
    Target target;
    QString monitorName;
    // Filled by the list requests: all sinks, but only those sources that are not monitors.
    QStringList names;
    QString defaultSinkName;

    static void onSuccess(pa_context*, int success, void* operation)
    {
        static_cast<Operation*>(operation)->succeeded = success != 0;
    }
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        // libpulse calls once for each entry with eol 0, then a last time with a positive value at
        // the end of the list or a negative one on an error. The last call has no entry, so info
        // must not be touched.
        if (eol != 0) {
            self->succeeded = eol > 0;
            return;
        }
        self->found = true;
        self->target = {true, QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                        info->volume, info->mute != 0};
        // Remembered so that a request for the sink's input side can look the monitor up next.
        self->monitorName = QString::fromUtf8(info->monitor_source_name);
        self->names << self->target.name;
    }
    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        if (eol != 0) {
            self->succeeded = eol > 0;
            return;
        }
        self->found = true;
        self->target = {false, QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                        info->volume, info->mute != 0};
        // A monitor is the input side of a sink that is already listed. With one sink and one
        // microphone the server has two sources, but devices() shows two devices, not three.
        if (info->monitor_of_sink == PA_INVALID_INDEX)
            self->names << self->target.name;
    }
    static void onServerInfo(pa_context*, const pa_server_info* info, void* operation)
    {
        auto* self = static_cast<Operation*>(operation);
        self->succeeded = info != nullptr;
        // A server without a default sink still counts as a success; the name then stays empty.
        if (info && info->default_sink_name)
            self->defaultSinkName = QString::fromUtf8(info->default_sink_name);
    }
};

AudioHardware& AudioHardware::shared()
{
    // Made on first use and never released: the connection lives as long as the process.
    static AudioHardware* const hardware = new AudioHardware(PulseConnection::shared());
    return *hardware;
}

AudioHardware::AudioHardware(const QString& serverAddress)
    : AudioHardware(std::make_shared<PulseConnection>(serverAddress))
{}

AudioHardware::AudioHardware(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{
    // Queued signals are delivered by the event loop of the thread the object belongs to. An
    // object first made on a worker thread therefore moves to the application's thread, which must
    // be done from the thread that made it.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // The default is read and the observer added under one lock, so no change falls in between.
    PulseConnection::Call call(*m_connection);
    // Without a connection the name stays empty, and the observer asks for it once connected.
    if (call.status()) {
        const Result<QString> name = serverDefaultSinkName(call);
        m_defaultSinkName = name ? name.value() : QString();
    }
    observeConnection();
}

AudioHardware::~AudioHardware()
{
    // The observer's callbacks hold this object's address, so they have to be gone before its
    // members are.
    m_connection->removeObserver(this);
}

void AudioHardware::observeConnection()
{
    PulseConnection::Observer observer;
    observer.connectionChanged = [this](pa_context* context, bool connected) {
        if (!connected)
            return;
        // Events that fell into a time without a connection are lost, so a new connection is
        // reported as a change of the devices and of the default, whether or not anything differs.
        postDevicesChanged();
        // Set before the request is sent, so that its answer finds the flag.
        m_reportNextDefaultSinkName = true;
        requestDefaultSinkName(context);
    };
    observer.serverEvent = [this](pa_context* context, int type, uint32_t) { serverEvent(context, type); };
    m_connection->addObserver(this, std::move(observer));
}

void AudioHardware::serverEvent(pa_context* context, int type)
{
    // The event packs what it concerns and what happened into one number. A changed server arrives
    // as 0x17: facility 0x07 and kind 0x10.
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // The server reports many changes this way; only a new default sink name counts.
        requestDefaultSinkName(context);
    } else if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // Changes to an existing object, such as a new volume, leave the list of devices as it was
        // and are passed over.
        postDevicesChanged();
    }
}

// Sends the request and returns; the answer arrives in the callback. Its callers are observer
// callbacks, which already hold the context and do not open a blocking Call.
void AudioHardware::requestDefaultSinkName(pa_context* context)
{
    m_connection->send(this,
                       pa_context_get_server_info(
                           context,
                           [](pa_context*, const pa_server_info* info, void* hardware) {
                               // libpulse takes a plain function pointer, so the lambda captures
                               // nothing and gets the object through the user data.
                               auto* self = static_cast<AudioHardware*>(hardware);
                               if (!info) {
                                   qCWarning(lcAudio) << "The sound server did not tell its default sink";
                                   return;
                               }
                               // A null name becomes an empty string, which
                               // defaultSinkNameArrived() ignores.
                               self->defaultSinkNameArrived(QString::fromUtf8(info->default_sink_name));
                           },
                           this),
                       "read the default sink");
}

// Stores the name and signals a change only where there is one. From "a" to "b" signals; "a" again
// does not, unless it is the first answer after a connection; a first name learnt without that
// flag is stored silently.
void AudioHardware::defaultSinkNameArrived(const QString& name)
{
    // Read and cleared in one step, ahead of the early return, so the flag covers exactly one
    // answer.
    const bool afterReconnection = std::exchange(m_reportNextDefaultSinkName, false);
    if (name.isEmpty() || (name == m_defaultSinkName && !afterReconnection))
        return;
    const bool wasKnown = !m_defaultSinkName.isEmpty() || afterReconnection;
    m_defaultSinkName = name;
    // Queued, so that receivers are not called from within the libpulse callback.
    if (wasKnown)
        QMetaObject::invokeMethod(this, &AudioHardware::defaultOutputDeviceChanged, Qt::QueuedConnection);
}

// Merges bursts: the first event queues the signal, and those that follow before it is delivered
// find the flag set and return. Five events in a row can thus give one devicesChanged().
void AudioHardware::postDevicesChanged()
{
    if (m_devicesChangedPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal is emitted: an event that arrives while receivers are
            // reading the devices then queues another signal. Cleared afterwards, that event would
            // be lost.
            m_devicesChangedPending = false;
            emit devicesChanged();
        },
        Qt::QueuedConnection);
}

bool AudioHardware::isConnected() const
{
    return m_connection->isConnected();
}

// Tells two failures apart: the wait itself failing, and a server that answered but refused. The
// state must be the one handed to the operation's callback, because it is read only after the wait
// has let the callback fill it.
Status AudioHardware::request(PulseConnection::Call& call, pa_operation* operation, const Operation& state,
                              const char* what)
{
    if (const Status status = call.wait(operation, what); !status)
        return status;
    if (!state.succeeded)
        return call.refusal(what);
    return {};
}

// Gives a name its id on first sight and the same one ever after. Entries are not removed here, so
// a device that is unplugged and comes back under its name keeps its id. Callers hold a Call while
// they use the tables.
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

// Finds the server object behind an id and a side. For a sink "speakers", Output gives the sink
// itself, and Input makes a second lookup of its monitor, such as "speakers.monitor". For a source
// "mic", the sink lookup finds nothing and the source lookup answers Input, while Output is an
// error. An id this object never gave out fails without asking the server.
Result<AudioHardware::Target> AudioHardware::target(PulseConnection::Call& call, AudioDeviceID device,
                                                    AudioScope scope)
{
    const auto name = m_names.constFind(device);
    if (name == m_names.constEnd())
        return AudioHardwareErrors::noSuchDevice();
    const QByteArray serverName = name->toUtf8();
    // Looking a name up as a sink first and then as a source is how sinks and sources are told apart:
    // not finding it is an answer, not a failure.
    Operation sink;
    // Uses call.wait() directly, since request() would turn a name that is not a sink into a
    // refusal.
    if (const Status status =
            call.wait(pa_context_get_sink_info_by_name(call.context(), serverName.constData(),
                                                       &Operation::onSinkInfo, &sink),
                      "look up a sink");
        !status)
        return status.error();
    if (sink.found && scope == AudioScope::Output)
        return sink.target;
    const QByteArray sourceName = sink.found ? sink.monitorName.toUtf8() : serverName;
    Operation source;
    if (const Status status =
            call.wait(pa_context_get_source_info_by_name(call.context(), sourceName.constData(),
                                                         &Operation::onSourceInfo, &source),
                      "look up a source");
        !status)
        return status.error();
    // Neither kind was found: the name was known once, but the device has since gone.
    if (!source.found)
        return AudioHardwareErrors::noSuchDevice();
    if (scope == AudioScope::Output)
        return badValue("The audio device has no output.");
    // The server describes a monitor in words of its own; taking the sink's description gives both
    // sides of a device the same label. The name stays the monitor's, as writes need it.
    if (sink.found)
        source.target.description = sink.target.description;
    return source.target;
}

// An empty name is a valid result here, meaning that no default is set; each caller decides what
// to make of it.
Result<QString> AudioHardware::serverDefaultSinkName(PulseConnection::Call& call)
{
    Operation server;
    if (const Status status =
            request(call, pa_context_get_server_info(call.context(), &Operation::onServerInfo, &server),
                    server, "read the default sink");
        !status)
        return status.error();
    return server.defaultSinkName;
}

Result<QList<AudioDeviceID>> AudioHardware::devices()
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    Operation sinks;
    if (const Status status = call.wait(
            pa_context_get_sink_info_list(call.context(), &Operation::onSinkInfo, &sinks), "list the sinks");
        !status)
        return status.error();
    Operation sources;
    if (const Status status =
            call.wait(pa_context_get_source_info_list(call.context(), &Operation::onSourceInfo, &sources),
                      "list the sources");
        !status)
        return status.error();
    QList<AudioDeviceID> ids;
    // Sinks come before sources, and names not met before get their ids here.
    for (const QString& name : sinks.names + sources.names)
        ids << idForName(name);
    return ids;
}

Result<AudioDeviceID> AudioHardware::deviceForUID(const QString& uniqueID)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    // Answered without a lookup, but after the connection check, so a lost connection is reported
    // first.
    if (uniqueID.isEmpty())
        return AudioHardwareErrors::noSuchDevice();
    const QByteArray name = uniqueID.toUtf8();
    Operation sink;
    if (const Status status = call.wait(
            pa_context_get_sink_info_by_name(call.context(), name.constData(), &Operation::onSinkInfo, &sink),
            "look up a sink");
        !status)
        return status.error();
    // The id is made from the name the server returned, not from the text asked for. An alias such
    // as "@DEFAULT_SINK@" therefore leads to the id of the real sink.
    if (sink.found)
        return idForName(sink.target.name);
    Operation source;
    if (const Status status = call.wait(pa_context_get_source_info_by_name(call.context(), name.constData(),
                                                                           &Operation::onSourceInfo, &source),
                                        "look up a source");
        !status)
        return status.error();
    if (!source.found)
        return AudioHardwareErrors::noSuchDevice();
    return idForName(source.target.name);
}

// The server's name serves as the unique id, so the result can be passed back to deviceForUID().
// An output device yields its sink's name, since the output side is tried first.
Result<QString> AudioHardware::deviceUID(AudioDeviceID device)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<Target> found = targetInEitherScope(call, device);
    return found ? Result<QString>(found->name) : Result<QString>(found.error());
}

Result<QString> AudioHardware::deviceName(AudioDeviceID device)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<Target> found = targetInEitherScope(call, device);
    return found ? Result<QString>(found->description) : Result<QString>(found.error());
}

// A sink answers for its output side; a source (or a sink's monitor) for its input side.
Result<AudioHardware::Target> AudioHardware::targetInEitherScope(PulseConnection::Call& call,
                                                                 AudioDeviceID device)
{
    // Any failure of the output side leads to a try of the input side, and the error returned is
    // then the second one. A sink needs one lookup; a source needs four, two for each side.
    const Result<Target> output = target(call, device, AudioScope::Output);
    return output ? output : target(call, device, AudioScope::Input);
}

Result<bool> AudioHardware::isOutputDevice(AudioDeviceID device)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    // Asks for the input side because sinks and sources both have one; with Output, a source would
    // end in an error instead of false. "speakers" comes back as its monitor's name, which
    // differs, so it is an output device; "mic" comes back as itself.
    const Result<Target> found = target(call, device, AudioScope::Input);
    if (!found)
        return found.error();
    return m_names.value(device) != found->name; // an output device's input side is its monitor
}

Result<QStringList> AudioHardware::clientNames()
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    // A collector of its own, as Operation has no callback for clients; the success check that
    // request() would do is repeated below.
    struct Clients {
        bool succeeded = false;
        QStringList names;
    } clients;
    const auto onClient = [](pa_context*, const pa_client_info* info, int eol, void* data) {
        auto* self = static_cast<Clients*>(data);
        if (eol != 0) {
            self->succeeded = eol > 0;
            return;
        }
        self->names << QString::fromUtf8(info->name);
        // The property is optional and null when not set. A client adds one or two entries, so the
        // length of the list is not the number of clients.
        if (const char* binary = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY))
            self->names << QString::fromUtf8(binary);
    };
    if (const Status status = call.wait(pa_context_get_client_info_list(call.context(), onClient, &clients),
                                        "list the clients");
        !status)
        return status.error();
    if (!clients.succeeded)
        return call.refusal("list the clients");
    return clients.names;
}

Result<AudioDeviceID> AudioHardware::defaultOutputDevice()
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<QString> name = serverDefaultSinkName(call);
    if (!name)
        return name.error();
    // No default sink is an answer rather than an error. The check also keeps an empty name out of
    // the id tables.
    if (name->isEmpty())
        return NoAudioDevice;
    return idForName(*name);
}

Status AudioHardware::setDefaultOutputDevice(AudioDeviceID device)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    // Asking for the output side turns a source away with a clear error before the server is asked
    // to change anything.
    const Result<Target> sink = target(call, device, AudioScope::Output);
    if (!sink)
        return sink.error();
    const QByteArray name = sink->name.toUtf8();
    Operation set;
    return request(call,
                   pa_context_set_default_sink(call.context(), name.constData(), &Operation::onSuccess, &set),
                   set, "set the default sink");
}

// The mean over all channels on a scale where PA_VOLUME_NORM is 1: channels at 32768 and 65536
// give 49152, or 0.75. A device amplified past normal gives more than 1, a value that setVolume()
// refuses.
Result<float> AudioHardware::volume(AudioDeviceID device, AudioScope scope)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    return float(double(pa_cvolume_avg(&found->volume)) / PA_VOLUME_NORM);
}

Result<std::pair<int, int>> AudioHardware::preferredStereoChannels(AudioDeviceID device, AudioScope scope)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    // Only the number of channels is looked at, not their positions. The pair counts from 1, as
    // setChannelVolume() does.
    if (found->volume.channels < 2)
        return badValue("The audio device has no stereo channels.");
    return std::pair{1, 2};
}

Result<bool> AudioHardware::isMuted(AudioDeviceID device, AudioScope scope)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status().error();
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    // On an output device, the Input scope tells the monitor's own mute state, not the sink's.
    return found->muted;
}

// Writes a whole set of channel volumes to the sink or source that target() found. The result
// lives on this stack frame, which holds because request() waits for the callback before
// returning.
Status AudioHardware::writeVolume(PulseConnection::Call& call, const Target& device, const pa_cvolume& volume)
{
    const QByteArray name = device.name.toUtf8();
    Operation set;
    pa_operation* operation =
        device.isSink ? pa_context_set_sink_volume_by_name(call.context(), name.constData(), &volume,
                                                           &Operation::onSuccess, &set)
                      : pa_context_set_source_volume_by_name(call.context(), name.constData(), &volume,
                                                             &Operation::onSuccess, &set);
    return request(call, operation, set, "set a volume");
}

Status AudioHardware::setVolume(AudioDeviceID device, AudioScope scope, float volume)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status();
    if (!isValidVolume(volume))
        return badValue("The volume must lie between 0 and 1.");
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    // The copy keeps the device's number of channels, which the server expects back. All channels
    // then get one value: a device at 32768 and 65536 set to 0.5 ends with both at 32768, so a
    // balance between them is not kept.
    pa_cvolume newVolume = found->volume;
    pa_cvolume_set(&newVolume, found->volume.channels, toServerVolume(volume));
    return writeVolume(call, *found, newVolume);
}

Status AudioHardware::setChannelVolume(AudioDeviceID device, AudioScope scope, int channel, float volume)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status();
    if (!isValidVolume(volume))
        return badValue("The volume must lie between 0 and 1.");
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    // Channels count from 1: a stereo device accepts 1 and 2 and refuses 0 and 3. The check also
    // keeps the index below within the channels in use.
    if (channel < 1 || channel > int(found->volume.channels))
        return badValue("The audio device has no such channel.");
    pa_cvolume newVolume = found->volume;
    // The server takes the volumes of all channels at once, so the others go back with the values
    // just read.
    newVolume.values[channel - 1] = toServerVolume(volume);
    return writeVolume(call, *found, newVolume);
}

Status AudioHardware::setMuted(AudioDeviceID device, AudioScope scope, bool muted)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status();
    const Result<Target> found = target(call, device, scope);
    if (!found)
        return found.error();
    const QByteArray name = found->name.toUtf8();
    Operation set;
    // The side decides what falls silent: Output mutes the sink, while Input on the same device
    // mutes only its monitor, and playback stays audible.
    pa_operation* operation = found->isSink
                                  ? pa_context_set_sink_mute_by_name(call.context(), name.constData(), muted,
                                                                     &Operation::onSuccess, &set)
                                  : pa_context_set_source_mute_by_name(call.context(), name.constData(),
                                                                       muted, &Operation::onSuccess, &set);
    return request(call, operation, set, "set a mute state");
}

} // namespace platform
