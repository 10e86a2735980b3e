#include "platform/media/CaptureSession.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"

#include <QHash>
#include <QPointer>
#include <mutex>

namespace platform {

namespace {

constexpr const char* ConnectionKey = "qmo-capture-connection";
constexpr const char* InputKey = "qmo-capture-input";
constexpr guint64 LevelInterval = 100 * GST_MSECOND;

template <typename T>
void attachWeak(GstElement* element, const char* key, const std::shared_ptr<T>& object)
{
    g_object_set_data_full(G_OBJECT(element), key, new std::weak_ptr<T>(object),
                           [](gpointer data) { delete static_cast<std::weak_ptr<T>*>(data); });
}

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

GstElement* makeElement(const char* factory)
{
    return gst_element_factory_make(factory, nullptr);
}

void discardElements(const QList<GstElement*>& elements, GstElement* bin)
{
    for (GstElement* element : elements) {
        if (GST_OBJECT_PARENT(element) == GST_OBJECT(bin)) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(bin), element);
        } else {
            gst_object_unref(gst_object_ref_sink(element));
        }
    }
}

} // namespace

// The GStreamer side of a session: the pipeline, each input's source chain ending in a tee, each
// connection's branch from a tee pad into its output, and the bus, read on the posting threads.
class CaptureSession::Pipeline {
public:
    struct InputChain {
        QList<ElementRef> elements;
        ElementRef tee;
    };
    struct ConnectionBranch {
        PadRef teePad;
        QList<ElementRef> elements;
    };

    explicit Pipeline(CaptureSession* session)
        : m_session(session)
    {
        MediaFramework::initialize();
        m_pipeline = ElementRef::adopt(gst_pipeline_new(nullptr));
        GstClock* clock = gst_system_clock_obtain();
        g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
        gst_pipeline_use_clock(GST_PIPELINE(m_pipeline.get()), clock);
        gst_object_unref(clock);
        GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_sync_handler(bus.get(), &Pipeline::busMessage, this, nullptr);
    }

    ~Pipeline()
    {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }

    GstElement* element() const { return m_pipeline.get(); }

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
        attachWeak(*source, InputKey, input);
        QList<GstElement*> elements{*source};
        if (input->mediaType() == MediaType::Audio) {
            elements.append(makeElement("audioconvert"));
            elements.append(makeElement("audioresample"));
        }
        GstElement* filter = makeElement("capsfilter");
        GstCaps* caps = input->createCaps();
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        elements.append(filter);
        GstElement* tee = makeElement("tee");
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        elements.append(tee);
        if (!addAndLink(elements))
            return MediaErrors::deviceNotAvailable(input->uniqueID());
        InputChain chain;
        for (GstElement* element : elements)
            chain.elements.append(ElementRef::retain(element));
        chain.tee = ElementRef::retain(tee);
        // Downstream first, so the source never pushes into an element that is not running yet.
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
            gst_element_sync_state_with_parent(*it);
        m_inputs.insert(input.get(), chain);
        return {};
    }

    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
    {
        const InputChain chain = m_inputs.take(input.get());
        for (const ElementRef& element : chain.elements) {
            gst_element_set_state(element.get(), GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline.get()), element.get());
        }
    }

    Status addConnection(const std::shared_ptr<CaptureConnection>& connection,
                         const std::shared_ptr<CaptureOutput>& output)
    {
        const auto inputs = connection->inputPorts();
        auto chain = m_inputs.constFind(inputs.first()->input());
        if (chain == m_inputs.constEnd())
            return MediaErrors::deviceNotAvailable(QString());
        QList<GstElement*> elements;
        if (connection->mediaType() == MediaType::Audio) {
            GstElement* volume = makeElement("volume");
            GstElement* level = makeElement("level");
            g_object_set(level, "interval", LevelInterval, "post-messages", TRUE, nullptr);
            attachWeak(level, ConnectionKey, connection);
            for (const auto& channel : connection->audioChannels())
                channel->attachVolumeElement(volume);
            elements << volume << level;
        }
        auto branch = output->createBranch(connection);
        if (!branch) {
            discardElements(elements, m_pipeline.get());
            return branch.error();
        }
        elements.append(*branch);
        if (!addAndLink(elements))
            return MediaErrors::runtimeFailure(QStringLiteral("Cannot connect the input to the output."));
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
            gst_element_sync_state_with_parent(*it);
        ConnectionBranch connected;
        connected.teePad = PadRef::adopt(gst_element_request_pad_simple(chain->tee.get(), "src_%u"));
        PadRef firstSink = PadRef::adopt(gst_element_get_static_pad(elements.first(), "sink"));
        gst_pad_link(connected.teePad.get(), firstSink.get());
        for (GstElement* element : elements)
            connected.elements.append(ElementRef::retain(element));
        m_connections.insert(connection.get(), connected);
        return {};
    }

    void removeConnection(const std::shared_ptr<CaptureConnection>& connection,
                          const std::shared_ptr<CaptureOutput>& output)
    {
        auto found = m_connections.find(connection.get());
        if (found == m_connections.end())
            return;
        const ConnectionBranch branch = *found;
        m_connections.erase(found);
        if (GstElement* tee = gst_pad_get_parent_element(branch.teePad.get())) {
            gst_element_release_request_pad(tee, branch.teePad.get());
            gst_object_unref(tee);
        }
        if (output)
            output->willRemoveBranch(connection);
        for (const ElementRef& element : branch.elements) {
            gst_element_set_state(element.get(), GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline.get()), element.get());
        }
    }

private:
    bool addAndLink(const QList<GstElement*>& elements)
    {
        for (GstElement* element : elements)
            if (!element) {
                for (GstElement* made : elements)
                    if (made)
                        gst_object_unref(gst_object_ref_sink(made));
                return false;
            }
        for (GstElement* element : elements)
            gst_bin_add(GST_BIN(m_pipeline.get()), element);
        for (qsizetype index = 1; index < elements.size(); ++index)
            if (!gst_element_link(elements[index - 1], elements[index])) {
                discardElements(elements, m_pipeline.get());
                return false;
            }
        return true;
    }

    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        static_cast<Pipeline*>(data)->handle(message);
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void handle(GstMessage* message)
    {
        QList<std::shared_ptr<CaptureOutput>> outputs;
        {
            const std::lock_guard lock(m_mutex);
            outputs = m_outputs;
        }
        for (const auto& output : outputs)
            if (output->handleBusMessage(message))
                return;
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
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString detail = QString::fromUtf8(error ? error->message : "");
        g_clear_error(&error);
        g_free(debug);
        const std::weak_ptr<CaptureDeviceInput> input =
            attachedTo<CaptureDeviceInput>(GST_MESSAGE_SRC(message), InputKey);
        QPointer<CaptureSession> session = m_session;
        DispatchQueue::main().async([session, input, detail] {
            if (!session)
                return;
            const auto failed = input.lock();
            session->reportInputFailure(
                failed, failed
                            ? MediaErrors::deviceWasDisconnected(
                                  failed->device() ? failed->device()->localizedName() : failed->uniqueID())
                            : MediaErrors::runtimeFailure(detail));
        });
    }

    CaptureSession* const m_session;
    ElementRef m_pipeline;
    std::mutex m_mutex;
    QList<std::shared_ptr<CaptureOutput>> m_outputs;
    QHash<const CaptureDeviceInput*, InputChain> m_inputs;
    QHash<const CaptureConnection*, ConnectionBranch> m_connections;
};

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
    , m_pipeline(std::make_unique<Pipeline>(this))
{}

CaptureSession::~CaptureSession()
{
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
    for (const auto& existing : m_inputs)
        if (existing->uniqueID() == input->uniqueID())
            return false;
    return !input->device() || input->device()->isConnected();
}

bool CaptureSession::addInputWithNoConnections(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input))
        return false;
    const Status added = m_pipeline->addInput(input);
    if (!added)
        return false;
    m_inputs.append(input);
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
    for (const auto& port : input.ports())
        if (output->acceptsMediaType(port->mediaType()) && !output->connection(port->mediaType()))
            addConnection(std::make_shared<CaptureConnection>(QList{port}, output));
}

bool CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!addInputWithNoConnections(input))
        return false;
    for (const auto& output : m_outputs)
        connectAutomatically(*input, output);
    return true;
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!m_inputs.contains(input))
        return;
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
    if (!added)
        return false;
    output->addConnection(connection);
    m_connections.append(connection);
    return true;
}

void CaptureSession::removeConnection(const std::shared_ptr<CaptureConnection>& connection)
{
    if (!m_connections.contains(connection))
        return;
    const auto output = connection->output();
    m_pipeline->removeConnection(connection, output);
    if (output)
        output->removeConnection(connection);
    m_connections.removeAll(connection);
}

void CaptureSession::startRunning()
{
    if (m_running)
        return;
    m_running = gst_element_set_state(m_pipeline->element(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    for (const auto& output : m_outputs)
        output->inputDidFail(MediaErrors::runtimeFailure(QStringLiteral("The capture session stopped.")));
    gst_element_set_state(m_pipeline->element(), GST_STATE_NULL);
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
    if (input && m_inputs.contains(input)) {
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
    const auto inputs = m_inputs;
    for (const auto& input : inputs) {
        const auto device = input->device();
        if (!device)
            continue;
        const auto listed = CaptureDeviceRegistry::shared().device(device->uniqueID());
        if (listed && device->isConnected())
            continue;
        reportInputFailure(input, MediaErrors::deviceWasDisconnected(device->localizedName()));
    }
}

} // namespace platform
