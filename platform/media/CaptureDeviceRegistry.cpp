/*
 * Keeps the list of cameras and audio inputs up to date from a GStreamer device monitor and the
 * sound server's default source. Monitor messages, default-source changes and new loopback names
 * all lead to scheduleRefresh(), which queues one refresh() on the registry's thread. refresh()
 * builds a fresh listing, reuses the device objects that still match, marks the others
 * disconnected and emits devicesChanged() if something differs. A change in the sound-server
 * connection replaces the monitor first. The mutex guards the device list, the default audio id
 * and the loopback names, which the lookup methods read.
 */
#include "platform/media/CaptureDeviceRegistry.h"

#include "platform/audio/DefaultSourceWatcher.h"
#include "platform/audio/PulseConnection.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

namespace platform {

namespace {

const QString monitorSuffix = QStringLiteral(".monitor");

// What one monitor pass found, before it is merged with the devices already known.
struct Listing {
    QList<CaptureDevice::Description> descriptions;
    // Parallel to descriptions: the same index means the same device. The pointers are borrowed
    // from the list that refresh() holds while it uses the listing.
    QList<GstDevice*> gstDevices;
    QString defaultAudioID;
};

QString stringProperty(const GstStructure* properties, const char* key)
{
    const char* value = properties ? gst_structure_get_string(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// A missing field or one of another type counts as false.
bool booleanProperty(const GstStructure* properties, const char* key)
{
    gboolean value = FALSE;
    return properties && gst_structure_get_boolean(properties, key, &value) && value;
}

QString displayName(GstDevice* device)
{
    const OwnedString name(gst_device_get_display_name(device));
    return QString::fromUtf8(name.get());
}

// The name of the link in folder that resolves to devicePath.
QString linkNameFor(const QString& folder, const QString& devicePath)
{
    // Empty when the path does not exist, in which case no link can match.
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty())
        return {};
    // The links lead to device nodes, which QDir::System lets through. Sorting by name makes the
    // choice repeatable when several links reach the same node.
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.fileName();
    }
    return {};
}

// Tries the provider's own id, then the by-id link, then the by-path link. Node paths such as
// /dev/video0 are not used as ids because their numbers can change between plug-ins. An empty
// result keeps the camera out of the listing.
QString cameraUniqueID(const GstStructure* properties)
{
    const QString provided = stringProperty(properties, "device.unique-id");
    if (!provided.isEmpty())
        return provided;
    const QString path = stringProperty(properties, "device.path");
    if (path.isEmpty())
        return {};
    const QString byID = linkNameFor(QStringLiteral("/dev/v4l/by-id"), path);
    if (!byID.isEmpty())
        return byID;
    return linkNameFor(QStringLiteral("/dev/v4l/by-path"), path);
}

QList<CaptureDeviceFormat> formatsOf(GstDevice* device)
{
    QList<CaptureDeviceFormat> formats;
    const CapsRef caps = CapsRef::adopt(gst_device_get_caps(device));
    for (guint index = 0; caps && index < gst_caps_get_size(caps.get()); ++index) {
        // Structures without a known subtype or a fixed size are skipped, so a camera can be
        // listed with fewer formats than its caps have, or none.
        if (auto format = CaptureDeviceFormat::fromCapsStructure(gst_caps_get_structure(caps.get(), index)))
            formats << *format;
    }
    return formats;
}

// The sound server's name of a source or sink; empty for devices of other audio providers.
QString soundServerName(GstDevice* device)
{
    // Reading a property the class lacks would make GObject log a warning, so its presence is
    // checked first.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    // g_object_get() hands over a copy of the string, which this frees.
    const OwnedString owned(name);
    return QString::fromUtf8(owned.get());
}

// Turns one monitor pass into a Listing. Meant for a single build() call, since that moves the
// listing out.
class ListingBuilder {
public:
    ListingBuilder(const QStringList& loopbackSinkNames)
        : m_loopbackSinkNames(loopbackSinkNames)
    {}

    Listing build(const QList<DeviceRef>& gstDevices)
    {
        // Sink names are gathered in a pass of their own because a loopback input may come before
        // its sink in the list and takes its display name from it.
        for (const DeviceRef& device : gstDevices)
            noteSinkName(device.get());
        for (const DeviceRef& device : gstDevices)
            add(device.get());
        return std::move(m_listing);
    }

private:
    void noteSinkName(GstDevice* device)
    {
        if (gst_device_has_classes(device, "Audio/Sink"))
            m_sinkNames.insert(soundServerName(device), displayName(device));
    }

    void add(GstDevice* device)
    {
        const OwnedStructure properties(gst_device_get_properties(device));
        if (gst_device_has_classes(device, "Video/Source"))
            addCamera(device, properties.get());
        else if (gst_device_has_classes(device, "Audio/Source"))
            addAudioInput(device, properties.get());
    }

    void addCamera(GstDevice* device, const GstStructure* properties)
    {
        const QString uniqueID = cameraUniqueID(properties);
        if (!uniqueID.isEmpty())
            append({uniqueID, displayName(device), MediaType::Video, formatsOf(device), {}}, device);
    }

    void addAudioInput(GstDevice* device, const GstStructure* properties)
    {
        const QString sourceName = soundServerName(device);
        if (sourceName.isEmpty())
            return;
        // A monitor source records what a sink plays. It is listed just for the sinks named in
        // m_loopbackSinkNames.
        if (stringProperty(properties, "device.class") == QLatin1String("monitor")) {
            addLoopbackInput(device, sourceName);
            return;
        }
        // Serves as the default while the default-source watcher is not connected; otherwise
        // refresh() overwrites it.
        if (booleanProperty(properties, "is-default"))
            m_listing.defaultAudioID = sourceName;
        append({sourceName, displayName(device), MediaType::Audio, {}, sourceName}, device);
    }

    void addLoopbackInput(GstDevice* device, const QString& sourceName)
    {
        if (!sourceName.endsWith(monitorSuffix))
            return;
        // Cuts the suffix off: "speakers.monitor" belongs to the sink "speakers".
        const QString sinkName = sourceName.chopped(monitorSuffix.size());
        if (!m_loopbackSinkNames.contains(sinkName))
            return;
        // The unique id is the sink's name while the audio source stays the monitor, so the device
        // is found by sink but records from the monitor. defaultDevice() relies on this id to
        // recognise loopback inputs. The monitor's own display name stands in when the sink was
        // not listed.
        append({sinkName, m_sinkNames.value(sinkName, displayName(device)), MediaType::Audio, {}, sourceName},
               device);
    }

    void append(CaptureDevice::Description description, GstDevice* device)
    {
        for (const auto& known : m_listing.descriptions) {
            if (known.uniqueID == description.uniqueID)
                return; // the same device seen by a second provider
        }
        // Both lists grow together, which keeps their indexes matched.
        m_listing.descriptions << std::move(description);
        m_listing.gstDevices << device;
    }

    const QStringList m_loopbackSinkNames;
    QHash<QString, QString> m_sinkNames;
    Listing m_listing;
};

// Decides whether refresh() keeps an existing device object. Formats take no part, so a difference
// in them alone does not replace the object, and its active format and configuration locks stay.
bool sameIdentity(const CaptureDevice& device, const CaptureDevice::Description& description)
{
    return device.uniqueID() == description.uniqueID && device.mediaType() == description.mediaType &&
           device.localizedName() == description.localizedName &&
           device.audioSourceName() == description.audioSourceName;
}

} // namespace

CaptureDeviceRegistry& CaptureDeviceRegistry::shared()
{
    // Made on first use and never released, like the device list it stands for.
    static CaptureDeviceRegistry* const registry = new CaptureDeviceRegistry;
    return *registry;
}

CaptureDeviceRegistry::CaptureDeviceRegistry()
{
    // The first call to shared() may come from another thread. Queued calls run on the thread the
    // object belongs to, so it is moved to the application's.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    MediaFramework::initialize();
    DefaultSourceWatcher::Callbacks callbacks;
    callbacks.defaultSourceChanged = [this] { scheduleRefresh(); };
    callbacks.connectionChanged = [this](bool connected) {
        qCInfo(lcMedia) << "The sound server" << (connected ? "is back" : "went away")
                        << "- listing the devices afresh";
        // Several connection changes before the restart runs collapse into one restart.
        if (!m_restartScheduled.exchange(true))
            QMetaObject::invokeMethod(this, &CaptureDeviceRegistry::restartMonitor, Qt::QueuedConnection);
    };
    m_defaultSourceWatcher =
        std::make_unique<DefaultSourceWatcher>(std::move(callbacks), PulseConnection::shared());
    startMonitor();
    refresh();
    // Runs when the application object is destroyed. The routine is a plain function without
    // captures, hence the way through shared().
    qAddPostRoutine([] { shared().releaseMonitor(); });
}

CaptureDeviceRegistry::~CaptureDeviceRegistry()
{
    releaseMonitor();
}

// The application is going away: the sound-server watch ends, the monitor stops and the devices go, so
// that no GStreamer object outlives it and GStreamer can be shut down after it.
void CaptureDeviceRegistry::releaseMonitor()
{
    m_defaultSourceWatcher.reset();
    stopMonitor();
    QList<std::shared_ptr<CaptureDevice>> devices;
    {
        const std::lock_guard lock(m_mutex);
        // The list is emptied under the lock, and the devices are marked afterwards without
        // holding it.
        devices = std::exchange(m_devices, {});
    }
    for (const auto& device : devices)
        device->setConnected(false);
}

void CaptureDeviceRegistry::startMonitor()
{
    m_monitor = DeviceMonitorRef::adopt(gst_device_monitor_new());
    // Sinks are not inputs; they are watched for their display names, which loopback inputs take
    // over.
    for (const char* classes : {"Video/Source", "Audio/Source", "Audio/Sink"})
        if (gst_device_monitor_add_filter(m_monitor.get(), classes, nullptr) == 0)
            qCWarning(lcMedia) << "No device provider lists" << classes;
    const BusRef bus = BusRef::adopt(gst_device_monitor_get_bus(m_monitor.get()));
    // Installed before the monitor starts, so that messages posted during the start reach it.
    gst_bus_set_sync_handler(bus.get(), &CaptureDeviceRegistry::handleBusMessage, this, nullptr);
    // A provider that cannot start (no sound server, say) leaves its devices out; the others still count.
    if (!gst_device_monitor_start(m_monitor.get()))
        qCWarning(lcMedia) << "The device monitor did not start: no devices are listed";
}

void CaptureDeviceRegistry::stopMonitor()
{
    if (!m_monitor)
        return;
    gst_device_monitor_stop(m_monitor.get());
    const BusRef bus = BusRef::adopt(gst_device_monitor_get_bus(m_monitor.get()));
    // The handler carries a bare pointer to this registry, so it is removed in case something else
    // still holds the bus.
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    m_monitor = {};
}

void CaptureDeviceRegistry::restartMonitor()
{
    // Cleared first, so a connection change during the restart queues another one.
    m_restartScheduled = false;
    // Stopped before the new one starts: providers are shared between monitors and only stop, and so
    // forget their devices, when no monitor runs them.
    stopMonitor();
    startMonitor();
    refresh();
}

// A sync handler runs on the thread that posts the message, so it does no listing itself and just
// schedules a refresh.
GstBusSyncReply CaptureDeviceRegistry::handleBusMessage(GstBus*, GstMessage* message, gpointer registry)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
    case GST_MESSAGE_DEVICE_REMOVED:
    case GST_MESSAGE_DEVICE_CHANGED:
        static_cast<CaptureDeviceRegistry*>(registry)->scheduleRefresh();
        break;
    default:
        break;
    }
    // Nothing reads this bus, so messages are dropped rather than left to pile up in its queue.
    return GST_BUS_DROP;
}

void CaptureDeviceRegistry::scheduleRefresh()
{
    // A burst of changes, such as a headset adding a source and a sink, costs one refresh: the
    // first caller sets the flag and queues the call, later ones return.
    if (m_refreshScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &CaptureDeviceRegistry::refresh, Qt::QueuedConnection);
}

void CaptureDeviceRegistry::refresh()
{
    // Cleared before the devices are read, so a change arriving during this pass queues another
    // instead of being lost.
    m_refreshScheduled = false;
    if (!m_monitor)
        return;
    const QList<DeviceRef> gstDevices = adoptList<GstDevice>(gst_device_monitor_get_devices(m_monitor.get()));
    Listing listing = ListingBuilder(loopbackSinkNames()).build(gstDevices);
    // A connected watcher overrides the is-default property found in the listing, even with an
    // empty name.
    if (m_defaultSourceWatcher->isConnected())
        listing.defaultAudioID = m_defaultSourceWatcher->defaultSourceName();

    QList<std::shared_ptr<CaptureDevice>> previous;
    {
        const std::lock_guard lock(m_mutex);
        previous = m_devices;
    }
    QList<std::shared_ptr<CaptureDevice>> current;
    for (qsizetype index = 0; index < listing.descriptions.size(); ++index) {
        const CaptureDevice::Description& description = listing.descriptions[index];
        // Reusing the object keeps pointers held elsewhere valid, along with the device's
        // configuration. A device that left and came back is no longer in previous and gets a new
        // object.
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](const auto& device) {
            return sameIdentity(*device, description);
        });
        current << (kept != previous.end()
                        ? *kept
                        : std::make_shared<CaptureDevice>(description, listing.gstDevices[index]));
    }

    // Holders of a vanished device keep their object, but it now reports itself disconnected and
    // refuses the configuration lock.
    for (const auto& device : previous) {
        if (!current.contains(device))
            device->setConnected(false);
    }
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        // The lists hold pointers, so they are equal when the same objects stand in the same
        // order.
        changed = current != m_devices || listing.defaultAudioID != m_defaultAudioID;
        m_devices = current;
        m_defaultAudioID = listing.defaultAudioID;
    }
    // Emitted after the lock is released: a directly connected slot may call devices(), which
    // takes the same non-recursive mutex.
    if (changed)
        emit devicesChanged();
}

QList<std::shared_ptr<CaptureDevice>> CaptureDeviceRegistry::devices(MediaType type) const
{
    const std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<CaptureDevice>> result;
    for (const auto& device : m_devices) {
        if (device->hasMediaType(type))
            result << device;
    }
    return result;
}

std::shared_ptr<CaptureDevice> CaptureDeviceRegistry::device(const QString& uniqueID) const
{
    const std::lock_guard lock(m_mutex);
    for (const auto& device : m_devices) {
        if (device->uniqueID() == uniqueID)
            return device;
    }
    return nullptr;
}

std::shared_ptr<CaptureDevice> CaptureDeviceRegistry::defaultDevice(MediaType type) const
{
    if (type == MediaType::Audio) {
        const std::lock_guard lock(m_mutex);
        // Fallback for when the default is unknown, not listed or a loopback input. With
        // microphones A and B and the default B the result is B; with no default it is A.
        std::shared_ptr<CaptureDevice> firstInput;
        for (const auto& device : m_devices) {
            if (!device->hasMediaType(MediaType::Audio) || m_loopbackSinkNames.contains(device->uniqueID()))
                continue;
            if (device->uniqueID() == m_defaultAudioID)
                return device;
            if (!firstInput)
                firstInput = device;
        }
        return firstInput;
    }
    // The mutex is not held here, because devices() locks it itself.
    const QList<std::shared_ptr<CaptureDevice>> cameras = devices(MediaType::Video);
    return cameras.isEmpty() ? nullptr : cameras.first();
}

void CaptureDeviceRegistry::setLoopbackSinkNames(const QStringList& names)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_loopbackSinkNames == names)
            return;
        m_loopbackSinkNames = names;
    }
    // The device list follows once the queued refresh runs; until then devices() still returns the
    // previous one.
    scheduleRefresh();
}

QStringList CaptureDeviceRegistry::loopbackSinkNames() const
{
    const std::lock_guard lock(m_mutex);
    return m_loopbackSinkNames;
}

} // namespace platform
