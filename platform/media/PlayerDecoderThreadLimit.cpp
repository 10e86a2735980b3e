#include "platform/media/PlayerDecoderThreadLimit.h"

#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <gst/gst.h>
#include <mutex>

namespace platform {

namespace {

// The name Qt Multimedia's GStreamer back-end gives the pipeline of each media player.
constexpr const char* PlayerPipelineName = "playerPipeline";

bool isPlayerPipeline(GstBin* bin)
{
    if (!GST_IS_PIPELINE(bin))
        return false;
    const Ref<GstObject> parent = Ref<GstObject>::adopt(gst_object_get_parent(GST_OBJECT(bin)));
    if (parent)
        return false; // each ancestor hears of the element; only the top one decides
    const OwnedString name(gst_object_get_name(GST_OBJECT(bin)));
    return name && std::strcmp(name.get(), PlayerPipelineName) == 0;
}

bool isVideoDecoder(GstElement* element)
{
    GstElementFactory* const factory = gst_element_get_factory(element);
    return factory && gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                                    GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO);
}

gboolean capDecoderThreads(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    // The emitting bin, the bin the element went into, and the element.
    if (count < 3)
        return TRUE;
    auto* const bin = static_cast<GstBin*>(g_value_get_object(&values[0]));
    auto* const element = static_cast<GstElement*>(g_value_get_object(&values[2]));
    if (!bin || !element || !isVideoDecoder(element) || !isPlayerPipeline(bin))
        return TRUE;
    GParamSpec* const threads = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
    if (!threads || threads->value_type != G_TYPE_INT)
        return TRUE;
    const int limit = std::min(PlayerDecoderThreadLimit::maximumThreads, QThread::idealThreadCount());
    g_object_set(element, "max-threads", limit, nullptr);
    qCDebug(lcMedia) << "The player's" << GST_OBJECT_NAME(element) << "decodes with" << limit << "threads";
    return TRUE; // stays for the next element
}

} // namespace

void PlayerDecoderThreadLimit::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MediaFramework::initialize();
        // The signal is looked up on the class, which exists once a bin has been made or it is referred.
        const gpointer binClass = g_type_class_ref(GST_TYPE_BIN);
        const guint signal = g_signal_lookup("deep-element-added", GST_TYPE_BIN);
        if (signal == 0)
            qCWarning(lcMedia) << "The player's decoders keep a thread per core: no element-added signal";
        else
            g_signal_add_emission_hook(signal, 0, capDecoderThreads, nullptr, nullptr);
        g_type_class_unref(binClass);
    });
}

} // namespace platform
