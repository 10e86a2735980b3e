#include "tests/support/GstLeakCheck.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/GstRef.h"

#include <cstdio>

using namespace platform;

namespace qmotest {

namespace {

TracerRef leaksTracer()
{
    if (!gst_is_initialized())
        return {};
    const OwnedList cells(gst_tracing_get_active_tracers());
    TracerRef found;
    for (GList* item = cells.get(); item; item = item->next) {
        TracerRef tracer = TracerRef::adopt(GST_TRACER(item->data));
        if (g_str_equal(G_OBJECT_TYPE_NAME(tracer.get()), "GstLeaksTracer"))
            found = tracer;
    }
    return found;
}

QString describe(const GValue* value, guint refCount)
{
    const QString type = QString::fromUtf8(G_VALUE_TYPE_NAME(value));
    QString name;
    if (G_VALUE_HOLDS(value, GST_TYPE_OBJECT)) {
        const OwnedString owned(gst_object_get_name(GST_OBJECT(g_value_get_object(value))));
        name = QString::fromUtf8(owned.get());
    }
    return QStringLiteral("%1 %2 (%3 references)").arg(type, name).arg(refCount);
}

// The tracer's list holds each live object without having taken a reference for it ("take" instead of
// "ref"), so a reference is added for every entry before the list is freed: the objects stay as they were.
void keepAlive(const GValue* value)
{
    if (G_VALUE_HOLDS_OBJECT(value))
        g_object_ref(g_value_get_object(value));
    else if (gpointer boxed = g_value_get_boxed(value))
        gst_mini_object_ref(GST_MINI_OBJECT_CAST(boxed));
}

const void* addressOf(const GValue* value)
{
    return G_VALUE_HOLDS_OBJECT(value) ? static_cast<const void*>(g_value_get_object(value))
                                       : g_value_get_boxed(value);
}

// What GStreamer itself keeps for the whole process, or loses itself, and so is alive until
// gst_deinit(); nothing else is excused:
//   - plugins and their features, with the caps a type finder is registered for (the registry's);
//   - device providers, one cached by each factory, with the bus each one owns;
//   - the device messages a provider posted while it started, which GStreamer 1.22's sound-server
//     provider leaves behind after it has stopped, with the devices they name and those devices' caps;
//   - a sound-server device that the provider reported as changed and no longer lists: in GStreamer
//     1.22 gst_device_provider_device_changed() keeps a reference to it that its stop never gives back
//     (seen with the tracer's check-refs when a test switches the default source).
bool isExcused(const GValue* value, const QSet<const void*>& heldByProviders)
{
    if (g_str_equal(G_VALUE_TYPE_NAME(value), "GstPulseDevice") &&
        !GST_OBJECT_PARENT(GST_OBJECT(g_value_get_object(value))))
        return true;
    if (G_VALUE_HOLDS(value, GST_TYPE_PLUGIN) || G_VALUE_HOLDS(value, GST_TYPE_PLUGIN_FEATURE))
        return true;
    if (G_VALUE_HOLDS(value, GST_TYPE_DEVICE_PROVIDER))
        return true;
    return heldByProviders.contains(addressOf(value));
}

QSet<const void*> typeFinderCaps()
{
    QSet<const void*> caps;
    const OwnedList factories(gst_type_find_factory_get_list());
    for (GList* item = factories.get(); item; item = item->next) {
        const auto factory = Ref<GstPluginFeature>::adopt(GST_PLUGIN_FEATURE(item->data));
        caps.insert(gst_type_find_factory_get_caps(GST_TYPE_FIND_FACTORY(factory.get())));
    }
    return caps;
}

void insertProviderMessage(GstMessage* message, QSet<const void*>& held)
{
    if (!GST_MESSAGE_SRC(message) || !GST_IS_DEVICE_PROVIDER(GST_MESSAGE_SRC(message)))
        return;
    held.insert(message);
    GstDevice* parsed = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED)
        gst_message_parse_device_added(message, &parsed);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED)
        gst_message_parse_device_removed(message, &parsed);
    const DeviceRef device = DeviceRef::adopt(parsed);
    if (!device)
        return;
    held.insert(device.get());
    held.insert(CapsRef::adopt(gst_device_get_caps(device.get())).get());
}

QSet<const void*> processWideHoldings(const GValue* list)
{
    QSet<const void*> held = typeFinderCaps();
    for (guint index = 0; list && index < gst_value_list_get_size(list); ++index) {
        const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, index));
        const GValue* object = gst_structure_get_value(entry, "object");
        if (G_VALUE_HOLDS(object, GST_TYPE_DEVICE_PROVIDER))
            held.insert(
                BusRef::adopt(gst_device_provider_get_bus(GST_DEVICE_PROVIDER(g_value_get_object(object))))
                    .get());
        else if (G_VALUE_HOLDS(object, GST_TYPE_MESSAGE))
            insertProviderMessage(GST_MESSAGE(g_value_get_boxed(object)), held);
    }
    return held;
}

} // namespace

std::optional<QList<GstLeakCheck::LiveObject>> GstLeakCheck::liveObjects()
{
    const TracerRef tracer = leaksTracer();
    if (!tracer)
        return std::nullopt;
    // Work left to the workers (a writer warming its encoders) makes and frees objects, which the
    // tracer must not list meanwhile.
    if (!platform::DispatchQueue::waitForWorkers(std::chrono::seconds(10)))
        std::fprintf(stderr, "The workers were still busy when GStreamer's live objects were listed\n");
    GstStructure* reported = nullptr;
    g_signal_emit_by_name(tracer.get(), "get-live-objects", &reported);
    const OwnedStructure info(reported);
    QList<LiveObject> objects;
    const GValue* list = info ? gst_structure_get_value(info.get(), "live-objects-list") : nullptr;
    for (guint index = 0; list && index < gst_value_list_get_size(list); ++index)
        keepAlive(gst_structure_get_value(gst_value_get_structure(gst_value_list_get_value(list, index)),
                                          "object"));
    const QSet<const void*> held = processWideHoldings(list);
    for (guint index = 0; list && index < gst_value_list_get_size(list); ++index) {
        const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, index));
        const GValue* object = gst_structure_get_value(entry, "object");
        if (isExcused(object, held))
            continue;
        guint refCount = 0;
        gst_structure_get_uint(entry, "ref-count", &refCount);
        // Filled in when the tracer runs as leaks(stack-traces-flags=full).
        const char* trace = gst_structure_get_string(entry, "trace");
        QString description = describe(object, refCount);
        if (trace && *trace)
            description += QStringLiteral("\n    created at:\n") + QString::fromUtf8(trace);
        // Filled in with leaks(check-refs=true).
        const GValue* refings = gst_structure_get_value(entry, "ref-infos");
        for (guint at = 0; refings && at < gst_value_list_get_size(refings); ++at) {
            const GstStructure* refing = gst_value_get_structure(gst_value_list_get_value(refings, at));
            guint count = 0;
            gst_structure_get_uint(refing, "ref-count", &count);
            description += QStringLiteral("\n    %1 to %2 at:\n%3")
                               .arg(QString::fromUtf8(gst_structure_get_string(refing, "desc")))
                               .arg(count)
                               .arg(QString::fromUtf8(gst_structure_get_string(refing, "trace")));
        }
        objects.append({addressOf(object), description});
    }
    return objects;
}

std::optional<QStringList> GstLeakCheck::aliveSince(const QList<LiveObject>& before)
{
    const auto now = liveObjects();
    if (!now)
        return std::nullopt;
    QSet<const void*> known;
    for (const LiveObject& object : before)
        known.insert(object.address);
    QStringList alive;
    for (const LiveObject& object : *now)
        if (!known.contains(object.address))
            alive << object.description;
    return alive;
}

} // namespace qmotest
