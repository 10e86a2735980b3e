/*
 * Writes configured GStreamer elements as the tokens of a launch line. describeChain takes a bin's
 * elements from source to sink and has describeElement turn each into a factory name followed by
 * property=value tokens, keeping only settable properties whose value differs from the default. A
 * caps filter becomes its bare caps instead. The elements are only read, and each token is a
 * separate argument with no shell quoting.
 */
#include "ElementDescription.h"

#include "platform/media/GstRef.h"

#include <algorithm>
#include <vector>

namespace platform {
// The property list GObject hands out: the array is the caller's, the specs are the class's.
template <>
struct OwnedTraits<GParamSpec*> {
    static void free(GParamSpec** properties) { g_free(properties); }
};
} // namespace platform

using namespace platform;

namespace recordbench {

namespace {

// Construct-only properties are left out because they cannot be set once the object exists, name
// and parent because they belong to the one instance.
bool isDescribed(const GParamSpec* property)
{
    // Comparing with the whole mask demands both flags; testing for a non-zero result would let a
    // read-only property through.
    const bool readWrite = (property->flags & G_PARAM_READWRITE) == G_PARAM_READWRITE;
    const bool constructOnly = property->flags & G_PARAM_CONSTRUCT_ONLY;
    const QByteArray name = g_param_spec_get_name(const_cast<GParamSpec*>(property));
    // qtmux names a fresh temporary file per element; it is unused without faststart.
    return readWrite && !constructOnly && name != "name" && name != "parent" && name != "faststart-file";
}

QString valueDescription(GParamSpec* property, const GValue* value)
{
    if (G_IS_PARAM_SPEC_ENUM(property)) {
        const GEnumValue* entry =
            g_enum_get_value(G_PARAM_SPEC_ENUM(property)->enum_class, g_value_get_enum(value));
        // A value that the enum class does not list is written as its number.
        return entry ? QString::fromUtf8(entry->value_nick) : QString::number(g_value_get_enum(value));
    }
    const OwnedString text(gst_value_serialize(value));
    return QString::fromUtf8(text ? text.get() : "");
}

} // namespace

QString capsDescription(const GstCaps* caps)
{
    // Without spaces, "video/x-raw, format=(string)YUY2" becomes
    // "video/x-raw,format=(string)YUY2", which stays one word when the tokens are joined with
    // spaces.
    const OwnedString text(gst_caps_to_string(caps));
    return QString::fromUtf8(text.get()).remove(QLatin1Char(' '));
}

QStringList describeElement(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const QString factoryName = QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    if (factoryName == QLatin1String("capsfilter")) {
        GstCaps* caps = nullptr;
        // g_object_get hands out a new reference to the caps, which adopt takes over and releases.
        g_object_get(element, "caps", &caps, nullptr);
        return {capsDescription(CapsRef::adopt(caps).get())};
    }
    // A videotestsrc whose only changed property is num-buffers, set to 300, gives the two tokens
    // "videotestsrc" and "num-buffers=300".
    QStringList tokens{factoryName};
    guint count = 0;
    const Owned<GParamSpec*> properties(g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count));
    for (guint index = 0; index < count; ++index) {
        GParamSpec* property = properties.get()[index];
        if (!isDescribed(property))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, property->value_type);
        g_object_get_property(G_OBJECT(element), property->name, &value);
        if (!g_param_value_defaults(property, &value))
            tokens << QStringLiteral("%1=%2").arg(QString::fromUtf8(property->name),
                                                  valueDescription(property, &value));
        // Frees a string or reference the value holds before the next property is read.
        g_value_unset(&value);
    }
    return tokens;
}

QStringList describeChain(GstElement* bin)
{
    std::vector<GstElement*> elements;
    const Owned<GstIterator> iterator(gst_bin_iterate_sorted(GST_BIN(bin)));
    GValue item = G_VALUE_INIT;
    // The bin keeps its elements while it is described.
    while (gst_iterator_next(iterator.get(), &item) == GST_ITERATOR_OK) {
        elements.push_back(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    // Sorted sinks first.
    std::reverse(elements.begin(), elements.end());
    QStringList tokens;
    for (GstElement* element : elements) {
        // The link goes before each element but the first, so the line neither starts nor ends
        // with one.
        if (!tokens.isEmpty())
            tokens << QStringLiteral("!");
        tokens << describeElement(element);
    }
    return tokens;
}

} // namespace recordbench
