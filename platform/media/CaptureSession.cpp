/*
 * Runs live capture as one GStreamer pipeline: each input's chain ends in a tee, and each
 * connection's branch carries the stream from a tee pad into an output. The session checks a
 * request, has its pipeline object build the elements, and lists an input or connection only once
 * these are linked. Connections are taken down before the input or output they join. Bus messages
 * are handled on the thread that posted them: outputs see them first, then level readings go to
 * the audio channels, while errors are passed to the main thread, where the session's lists are
 * changed.
 */
#include "platform/media/CaptureSession.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QHash>
#include <QPointer>
#include <mutex>

namespace platform {

namespace {

// Each key goes with one pointer type: attachedTo() casts what it finds without a check, so a key
// shared by two types would be read as the wrong one.
constexpr const char* ConnectionKey = "qmo-capture-connection";
constexpr const char* InputKey = "qmo-capture-input";
// In nanoseconds: 100 ms, so each audio connection's level element posts about ten readings a
// second.
constexpr guint64 LevelInterval = 100 * GST_MSECOND;

// Hangs a weak pointer on the element, so the pipeline never keeps an input or connection alive.
// The heap copy is deleted when the element is finalized or the key is set again.
template <typename T>
void attachWeak(GstElement* element, const char* key, const std::shared_ptr<T>& object)
{
    g_object_set_data_full(G_OBJECT(element), key, new std::weak_ptr<T>(object),
                           [](gpointer data) { delete static_cast<std::weak_ptr<T>*>(data); });
}

// Climbs from the object through its parents, because a message may come from an element deep
// inside a source bin while the key sits on the bin itself. The nearest key decides: if its object
// is gone the result is null, and the climb does not go on.
template <typename T>
std::shared_ptr<T> attachedTo(GstObject* object, const char* key)
{
    for (GstObject* candidate = object; candidate; candidate = GST_OBJECT_PARENT(candidate))
        if (auto* weak = static_cast<std::weak_ptr<T>*>(g_object_get_data(G_OBJECT(candidate), key)))
            return weak->lock();
    return nullptr;
}

double levelValue(const GstStructure* structure, const char* field, guint channel)
{
    // level posts GValueArrays of per-channel dB values.
    const GValue* list = gst_structure_get_value(structure, field);
    if (!list || !G_VALUE_HOLDS_BOXED(list))
        return CaptureAudioChannel::MinimumPowerLevel;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const auto* array = static_cast<const GValueArray*>(g_value_get_boxed(list));
    // A channel the reading lacks counts as silent: with two values, channels 0 and 1 are read and
    // channel 2 gets the minimum level.
    if (!array || channel >= array->n_values)
        return CaptureAudioChannel::MinimumPowerLevel;
    return g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(array), channel));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void updateLevels(const std::shared_ptr<CaptureConnection>& connection, const GstStructure* structure)
{
    for (const auto& channel : connection->audioChannels())
        channel->updateLevels(levelValue(structure, "rms", guint(channel->index())),
                              levelValue(structure, "peak", guint(channel->index())));
}

QString nameOf(GstElement* element)
{
    const OwnedString name(gst_object_get_name(GST_OBJECT(element)));
    return QString::fromUtf8(name.get());
}

// Takes elements out of bin again; each holder keeps its own reference, so nothing is freed twice.
void removeElements(const QList<ElementRef>& elements, GstElement* bin)
{
    for (const ElementRef& element : elements) {
        // After a failure half way through addAndLink() some elements were never added; those have
        // another parent or none and are skipped.
        if (GST_OBJECT_PARENT(element.get()) != GST_OBJECT(bin))
            continue;
        // GStreamer wants an element in the NULL state before it is disposed of, and once out of
        // the bin it no longer follows the pipeline's state changes.
        if (gst_element_set_state(element.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            qCWarning(lcMedia) << "Cannot stop" << nameOf(element.get()) << "before removing it";
        if (!gst_bin_remove(GST_BIN(bin), element.get()))
            qCWarning(lcMedia) << "Cannot remove" << nameOf(element.get()) << "from the session";
    }
}

// Downstream first, so that no element pushes into one that is not running yet.
void startElements(const QList<ElementRef>& elements)
{
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (!gst_element_sync_state_with_parent(it->get()))
            qCWarning(lcMedia) << "Cannot bring" << nameOf(it->get()) << "to the session's state";
}

// pulsesrc answers a reconfigure event by clearing its pad's mark to negotiate, since it cannot
// renegotiate a running stream (doing so breaks the stream: reads fail and timestamps run away). One that
// arrives after the source starts but before its streaming thread first negotiates (a branch linked to the
// tee sends one) leaves it without caps and its task paused for good: a silent input with no error. The
// chain's caps are fixed, so the events are stopped before they reach the source, and so never mark it.
void keepReconfigureFromSource(GstElement* afterSource)
{
    // Upstream events leave an element through its sink pad, so a probe on the source's neighbour
    // catches them before the source does. All other upstream events pass.
    const PadRef sink = PadRef::adopt(gst_element_get_static_pad(afterSource, "sink"));
    gst_pad_add_probe(
        sink.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE
                       ? GST_PAD_PROBE_DROP
                       : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
}

} // namespace

// The GStreamer side of a session: the pipeline, each input's source chain ending in a tee, each
// connection's branch from a tee pad into its output, and the bus, read on the posting threads.
class CaptureSession::Pipeline {
public:
    // The elements run from source to tee, so the tee is both the last of them and held on its
    // own, for connections to request pads from.
    struct InputChain {
        QList<ElementRef> elements;
        ElementRef tee;
    };
    // The tee pad is a request pad and has to be released by hand. The elements are those
    // downstream of it, for audio starting with volume and level.
    struct ConnectionBranch {
        PadRef teePad;
        QList<ElementRef> elements;
    };

    explicit Pipeline(CaptureSession* session)
        : m_session(session)
    {
        MediaFramework::initialize();
        m_pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
        // This is GStreamer's process-wide system clock, so the clock type set here applies to
        // every other user of it too.
        const ClockRef clock = ClockRef::adopt(gst_system_clock_obtain());
        g_object_set(clock.get(), "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
        // Fixes the clock; otherwise the pipeline could pick one offered by an element, such as an
        // audio source, and change its time base as inputs come and go.
        gst_pipeline_use_clock(GST_PIPELINE(m_pipeline.get()), clock.get());
        const BusRef bus = BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
        // The handler gets a bare pointer to this object, so the destructor has to take it off
        // again.
        gst_bus_set_sync_handler(bus.get(), &Pipeline::busMessage, this, nullptr);
    }

    ~Pipeline()
    {
        // Stopping comes first, since it ends the streaming threads that post messages. The
        // handler stays until then, so what is posted during the stop is still handled.
        if (gst_element_set_state(m_pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            qCWarning(lcMedia) << "The session's pipeline did not stop cleanly";
        const BusRef bus = BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }

    GstElement* element() const { return m_pipeline.get(); }

    // Called after each change of the session's outputs, as the posting threads read this copy and
    // not the session's own list.
    void setOutputs(const QList<std::shared_ptr<CaptureOutput>>& outputs)
    {
        const std::lock_guard lock(m_mutex);
        m_outputs = outputs;
    }

    Status addInput(const std::shared_ptr<CaptureDeviceInput>& input)
    {
        auto source = input->createSourceElement();
        if (!source)
            return source.error();
        // Lets reportError() trace an error from the source, or from anything inside it, back to
        // this input.
        attachWeak(source->get(), InputKey, input);
        QList<ElementRef> elements{*source};
        // Audio is converted and resampled to the caps the input asks for. The chain is then
        // source, audioconvert, audioresample, capsfilter, tee; for video it is source,
        // capsfilter, tee.
        if (input->mediaType() == MediaType::Audio) {
            elements.append(makeElement("audioconvert"));
            elements.append(makeElement("audioresample"));
        }
        const ElementRef filter = makeElement("capsfilter");
        const ElementRef tee = makeElement("tee");
        if (!filter || !tee)
            return MediaErrors::deviceNotAvailable(input->uniqueID());
        g_object_set(filter.get(), "caps", input->createCaps().get(), nullptr);
        // Without this a tee with no branch reports "not linked" upstream, and an input without
        // connections would stop with an error.
        g_object_set(tee.get(), "allow-not-linked", TRUE, nullptr);
        elements << filter << tee;
        if (!addAndLink(elements))
            return MediaErrors::deviceNotAvailable(input->uniqueID());
        // Index 1 is audioconvert, the source's direct neighbour. The probe has to be in place
        // before the elements start, or an early event could still get through.
        if (input->mediaType() == MediaType::Audio)
            keepReconfigureFromSource(elements[1].get());
        // In a stopped session the parent is in the NULL state, so the elements stay idle until
        // startRunning().
        startElements(elements);
        m_inputs.insert(input.get(), InputChain{elements, tee});
        return {};
    }

    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
    {
        // The input's connections must be gone by now, since their branches hang on this tee. For
        // an unknown input take() gives an empty chain and nothing happens.
        removeElements(m_inputs.take(input.get()).elements, m_pipeline.get());
    }

    Status addConnection(const std::shared_ptr<CaptureConnection>& connection,
                         const std::shared_ptr<CaptureOutput>& output)
    {
        // Only the first port picks the chain. The list must not be empty, which
        // canAddConnection() has checked.
        const auto inputs = connection->inputPorts();
        auto chain = m_inputs.constFind(inputs.first()->input());
        if (chain == m_inputs.constEnd())
            return MediaErrors::deviceNotAvailable(QString());
        QList<ElementRef> elements;
        if (connection->mediaType() == MediaType::Audio) {
            // Volume comes before level, so the measured levels include the gain set on the
            // channels.
            const ElementRef volume = makeElement("volume");
            const ElementRef level = makeElement("level");
            if (!volume || !level)
                return MediaErrors::runtimeFailure(QStringLiteral("Cannot measure the audio input."));
            g_object_set(level.get(), "interval", LevelInterval, "post-messages", TRUE, nullptr);
            // The level messages name only their element; this leads handle() back to the
            // connection whose channels they belong to.
            attachWeak(level.get(), ConnectionKey, connection);
            for (const auto& channel : connection->audioChannels())
                channel->attachVolumeElement(volume.get());
            elements << volume << level;
        }
        // From here on a failure has to go through the lambda below; a failure before this point
        // leaves the output untouched.
        auto branch = output->createBranch(connection);
        if (!branch)
            return branch.error();
        elements.append(*branch);
        // The output has set up its side of the branch; it is told that the branch goes again.
        const auto failure = [&] {
            output->willRemoveBranch(connection);
            return MediaErrors::runtimeFailure(QStringLiteral("Cannot connect the input to the output."));
        };
        if (!addAndLink(elements))
            return failure();
        // The branch is started before it is linked to the tee, because the input may already be
        // streaming and a buffer pushed into a stopped element would come back as an error.
        startElements(elements);
        // Each connection asks the tee for a pad of its own, so one input can feed several
        // outputs. The request can fail and give null, which is treated below as a refused link.
        ConnectionBranch connected{PadRef::adopt(gst_element_request_pad_simple(chain->tee.get(), "src_%u")),
                                   elements};
        const PadRef firstSink = PadRef::adopt(gst_element_get_static_pad(elements.first().get(), "sink"));
        const GstPadLinkReturn linked = connected.teePad && firstSink
                                            ? gst_pad_link(connected.teePad.get(), firstSink.get())
                                            : GST_PAD_LINK_REFUSED;
        if (linked != GST_PAD_LINK_OK) {
            qCWarning(lcMedia) << "Cannot link the input's tee to the branch:"
                               << gst_pad_link_get_name(linked);
            // A requested pad stays on the tee until it is released, so a failed attempt must give
            // it back.
            if (connected.teePad)
                gst_element_release_request_pad(chain->tee.get(), connected.teePad.get());
            removeElements(elements, m_pipeline.get());
            return failure();
        }
        m_connections.insert(connection.get(), connected);
        return {};
    }

    void removeConnection(const std::shared_ptr<CaptureConnection>& connection,
                          const std::shared_ptr<CaptureOutput>& output)
    {
        auto found = m_connections.find(connection.get());
        if (found == m_connections.end())
            return;
        // Copied because erasing the entry ends the life of what the iterator points to.
        const ConnectionBranch branch = *found;
        m_connections.erase(found);
        // Releasing the tee pad first cuts the branch off from the stream, while the input's other
        // branches run on. Only then is the output told, with its elements still in the pipeline,
        // and last they are stopped and removed.
        if (const ElementRef tee = ElementRef::adopt(gst_pad_get_parent_element(branch.teePad.get())))
            gst_element_release_request_pad(tee.get(), branch.teePad.get());
        if (output)
            output->willRemoveBranch(connection);
        removeElements(branch.elements, m_pipeline.get());
    }

private:
    // All or nothing: on failure, elements already added are taken out again. Missing elements are
    // looked for before the first one is added, so that case leaves the pipeline as it was.
    bool addAndLink(const QList<ElementRef>& elements)
    {
        for (const ElementRef& element : elements)
            if (!element) {
                qCWarning(lcMedia) << "An element of the session's chain could not be made";
                return false;
            }
        for (const ElementRef& element : elements)
            if (!gst_bin_add(GST_BIN(m_pipeline.get()), element.get())) {
                qCWarning(lcMedia) << "Cannot add" << nameOf(element.get()) << "to the session";
                removeElements(elements, m_pipeline.get());
                return false;
            }
        // Links each element to the one before it; three elements make two links, and a single one
        // needs none.
        for (qsizetype index = 1; index < elements.size(); ++index)
            if (!gst_element_link(elements[index - 1].get(), elements[index].get())) {
                qCWarning(lcMedia) << "Cannot link" << nameOf(elements[index - 1].get()) << "to"
                                   << nameOf(elements[index].get());
                removeElements(elements, m_pipeline.get());
                return false;
            }
        return true;
    }

    // Dropping keeps messages from piling up in the bus queue, which nobody reads here. A handler
    // that drops a message also owns it, hence the adopted reference.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        const MessageRef owned = MessageRef::adopt(message);
        static_cast<Pipeline*>(data)->handle(owned.get());
        return GST_BUS_DROP;
    }

    void handle(GstMessage* message)
    {
        QList<std::shared_ptr<CaptureOutput>> outputs;
        {
            // The list is copied so that the outputs are called without the lock, and the copy
            // keeps them alive meanwhile. An output may thus take its time without blocking
            // setOutputs().
            const std::lock_guard lock(m_mutex);
            outputs = m_outputs;
        }
        for (const auto& output : outputs)
            if (output->handleBusMessage(message))
                return;
        // Element messages end here whether or not they are level readings; other kinds, apart
        // from errors, are dropped without action.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            const GstStructure* structure = gst_message_get_structure(message);
            if (gst_structure_has_name(structure, "level"))
                if (auto connection = attachedTo<CaptureConnection>(GST_MESSAGE_SRC(message), ConnectionKey))
                    updateLevels(connection, structure);
            return;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            reportError(message);
    }

    void reportError(GstMessage* message)
    {
        GError* parsedError = nullptr;
        gchar* parsedDebug = nullptr;
        gst_message_parse_error(message, &parsedError, &parsedDebug);
        const OwnedError error(parsedError);
        const OwnedString debug(parsedDebug);
        const QString detail = QString::fromUtf8(error ? error->message : "");
        // Null for an error from a branch, as neither its elements nor the pipeline carry the
        // input key. Held weakly so that a waiting report does not prolong the input's life.
        const std::weak_ptr<CaptureDeviceInput> input =
            attachedTo<CaptureDeviceInput>(GST_MESSAGE_SRC(message), InputKey);
        QPointer<CaptureSession> session = m_session;
        DispatchQueue::main().async([session, input, detail] {
            if (!session)
                return;
            // With an input the failure is reported as a disconnected device, whatever the element
            // said. Without one, or when it has been freed meanwhile, the element's own text is
            // used.
            const auto failed = input.lock();
            session->reportInputFailure(
                failed, failed
                            ? MediaErrors::deviceWasDisconnected(
                                  failed->device() ? failed->device()->localizedName() : failed->uniqueID())
                            : MediaErrors::runtimeFailure(detail));
        });
        // Logged once the report is on its way, so that the log never runs ahead of it.
        qCWarning(lcMedia) << "Session error from" << GST_MESSAGE_SRC_NAME(message) << ":" << detail
                           << (debug ? debug.get() : "");
    }

    CaptureSession* const m_session;
    ElementRef m_pipeline;
    // Guards the list of outputs alone. The two hashes below are not touched by the message
    // handler and need no lock.
    std::mutex m_mutex;
    QList<std::shared_ptr<CaptureOutput>> m_outputs;
    // Keyed by plain address, which keeps nothing alive: an entry must be taken out before its
    // input or connection is freed, or a new object at the same address could match it.
    QHash<const CaptureDeviceInput*, InputChain> m_inputs;
    QHash<const CaptureConnection*, ConnectionBranch> m_connections;
};

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
    , m_pipeline(std::make_unique<Pipeline>(this))
{}

CaptureSession::~CaptureSession()
{
    // Outputs are shared and may outlive the session, so they let go of the pipeline before it is
    // destroyed.
    for (const auto& output : m_outputs)
        output->detachFromPipeline();
    m_pipeline.reset();
}

QList<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    return m_inputs;
}

QList<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const
{
    return m_outputs;
}

QList<std::shared_ptr<CaptureConnection>> CaptureSession::connections() const
{
    return m_connections;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    if (!input || m_inputs.contains(input))
        return false;
    // Two input objects for the same device count as duplicates too, so ids are compared as well
    // as pointers.
    for (const auto& existing : m_inputs)
        if (existing->uniqueID() == input->uniqueID())
            return false;
    // An input without a device has no connection state to check and is accepted.
    return !input->device() || input->device()->isConnected();
}

bool CaptureSession::addInputWithNoConnections(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input))
        return false;
    const Status added = m_pipeline->addInput(input);
    if (!added) {
        qCWarning(lcMedia) << "Cannot add the input" << input->uniqueID() << ":"
                           << added.error().localizedDescription();
        return false;
    }
    m_inputs.append(input);
    // Connected once for the session's life, at the first input with a device; a second connect
    // would run the check twice for each change.
    if (input->device() && !m_watchingDevices) {
        m_watchingDevices = true;
        connect(&CaptureDeviceRegistry::shared(), &CaptureDeviceRegistry::devicesChanged, this,
                &CaptureSession::checkDevicesStillPresent);
    }
    return true;
}

// Connects each port of the input to the output when the output takes its media and has none of it yet.
void CaptureSession::connectAutomatically(const CaptureDeviceInput& input,
                                          const std::shared_ptr<CaptureOutput>& output)
{
    // The first input of a media type wins: when a second camera is added, an output that already
    // has video gets no connection from it, though the camera does join the session.
    for (const auto& port : input.ports())
        if (output->acceptsMediaType(port->mediaType()) && !output->connection(port->mediaType()))
            if (!addConnection(std::make_shared<CaptureConnection>(QList{port}, output)))
                qCWarning(lcMedia) << "The input" << input.uniqueID() << "was not connected automatically";
}

bool CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!addInputWithNoConnections(input))
        return false;
    // A connection that fails here is only logged; the input stays added and the result is still
    // true.
    for (const auto& output : m_outputs)
        connectAutomatically(*input, output);
    return true;
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!m_inputs.contains(input))
        return;
    // Walks a copy, since removeConnection() shortens the member list.
    const auto connections = m_connections;
    for (const auto& connection : connections)
        if (connection->inputPorts().first()->input() == input.get())
            removeConnection(connection);
    m_pipeline->removeInput(input);
    m_inputs.removeAll(input);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    return output && !m_outputs.contains(output);
}

bool CaptureSession::addOutputWithNoConnections(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output))
        return false;
    m_outputs.append(output);
    // The output knows the pipeline before it is published to the message handler, so no bus
    // message reaches it unattached.
    output->attachToPipeline(m_pipeline->element());
    m_pipeline->setOutputs(m_outputs);
    return true;
}

bool CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!addOutputWithNoConnections(output))
        return false;
    for (const auto& input : m_inputs)
        connectAutomatically(*input, output);
    return true;
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!m_outputs.contains(output))
        return;
    // Goes through the output while it is still attached and listed, so each branch is taken down
    // with its output's help.
    for (const auto& connection : output->connections())
        removeConnection(connection);
    output->detachFromPipeline();
    m_outputs.removeAll(output);
    m_pipeline->setOutputs(m_outputs);
}

bool CaptureSession::canAddConnection(const std::shared_ptr<CaptureConnection>& connection) const
{
    if (!connection || m_connections.contains(connection) || connection->inputPorts().isEmpty())
        return false;
    const auto output = connection->output();
    if (!output || !m_outputs.contains(output) || !output->acceptsMediaType(connection->mediaType()))
        return false;
    // Every port must belong to an input of this session, compared by address, although the
    // pipeline later links only the first one.
    for (const auto& port : connection->inputPorts()) {
        bool inSession = false;
        for (const auto& input : m_inputs)
            inSession = inSession || port->input() == input.get();
        if (!inSession)
            return false;
        // A port feeds an output once.
        for (const auto& existing : output->connections())
            if (existing->inputPorts().contains(port))
                return false;
    }
    return true;
}

bool CaptureSession::addConnection(const std::shared_ptr<CaptureConnection>& connection)
{
    if (!canAddConnection(connection))
        return false;
    const auto output = connection->output();
    const Status added = m_pipeline->addConnection(connection, output);
    if (!added) {
        qCWarning(lcMedia) << "Cannot connect the input"
                           << connection->inputPorts().first()->input()->uniqueID()
                           << "to an output:" << added.error().localizedDescription();
        return false;
    }
    // Listed only after the branch works, so while createBranch() runs the output does not yet
    // find this connection among its own.
    output->addConnection(connection);
    m_connections.append(connection);
    return true;
}

void CaptureSession::removeConnection(const std::shared_ptr<CaptureConnection>& connection)
{
    if (!m_connections.contains(connection))
        return;
    const auto output = connection->output();
    // The branch goes first, so the output still lists the connection while it is told of the
    // removal. An output that no longer exists is passed as null, and just the elements are
    // removed.
    m_pipeline->removeConnection(connection, output);
    if (output)
        output->removeConnection(connection);
    m_connections.removeAll(connection);
}

void CaptureSession::startRunning()
{
    if (m_running)
        return;
    // Live sources may answer that the change is still going on or that they do not preroll. Both
    // count as started, so true does not mean that buffers already flow.
    m_running = gst_element_set_state(m_pipeline->element(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!m_running)
        qCWarning(lcMedia) << "The capture session did not start";
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    // Outputs hear of the stop while the pipeline still runs, before their elements are shut down.
    for (const auto& output : m_outputs)
        output->inputDidFail(MediaErrors::runtimeFailure(QStringLiteral("The capture session stopped.")));
    if (gst_element_set_state(m_pipeline->element(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        qCWarning(lcMedia) << "The capture session did not stop cleanly";
    // Cleared even after a failed stop, so that startRunning() can be tried again.
    m_running = false;
}

bool CaptureSession::isRunning() const
{
    return m_running;
}

const HostClock& CaptureSession::masterClock() const
{
    return HostClock::system();
}

void CaptureSession::reportInputFailure(const std::shared_ptr<CaptureDeviceInput>& input, const Error& error)
{
    // An input fails once: its element's error and the device list's loss of it often both come.
    if (input && !m_inputs.contains(input))
        return;
    // Outputs are told before the input is removed, because removal also drops the connections
    // that lead to them. The session itself keeps running with its other inputs.
    if (input) {
        for (const auto& connection : m_connections)
            if (connection->inputPorts().first()->input() == input.get())
                if (const auto output = connection->output())
                    output->inputDidFail(error);
        removeInput(input);
    }
    emit runtimeError({{CaptureSessionErrorKey, QVariant::fromValue(error)}});
}

void CaptureSession::checkDevicesStillPresent()
{
    // A copy, as reporting a failure removes the input from the member list.
    const auto inputs = m_inputs;
    for (const auto& input : inputs) {
        const auto device = input->device();
        if (!device)
            continue;
        const auto listed = CaptureDeviceRegistry::shared().device(device->uniqueID());
        // An input stays only if its id is still listed and its own device object is still
        // connected; the id alone is not enough.
        if (listed && device->isConnected())
            continue;
        reportInputFailure(input, MediaErrors::deviceWasDisconnected(device->localizedName()));
    }
}

} // namespace platform
