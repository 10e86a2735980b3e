#pragma once

#include "platform/core/Owned.h"
#include "platform/core/Ref.h"

#include <QList>
#include <gst/gst.h>

namespace platform {

// How GStreamer and GLib count and free the types this module holds. Only the types declared here can be
// held: a GstObject is counted with gst_object_ref and, being floating when new, sunk on adopt; a mini
// object (caps, buffer, event ...) with its own count and never floating; uncounted types are freed.

template <typename T>
struct GstObjectRefTraits {
    static void ref(T* object) { gst_object_ref(object); }
    static void unref(T* object) { gst_object_unref(object); }
    // Only a floating reference is sunk; a full one handed over is already the caller's.
    static T* sink(T* object)
    {
        if (g_object_is_floating(object))
            gst_object_ref_sink(object);
        return object;
    }
};

template <typename T>
struct GstMiniObjectRefTraits {
    static void ref(T* object) { gst_mini_object_ref(GST_MINI_OBJECT_CAST(object)); }
    static void unref(T* object) { gst_mini_object_unref(GST_MINI_OBJECT_CAST(object)); }
};

// A plain GObject (no floating reference), for the few GLib-side types a caller declares for itself.
template <typename T>
struct GObjectRefTraits {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};

template <>
struct RefTraits<GstObject> : GstObjectRefTraits<GstObject> {};
template <>
struct RefTraits<GstElement> : GstObjectRefTraits<GstElement> {};
template <>
struct RefTraits<GstBin> : GstObjectRefTraits<GstBin> {};
template <>
struct RefTraits<GstPipeline> : GstObjectRefTraits<GstPipeline> {};
template <>
struct RefTraits<GstPad> : GstObjectRefTraits<GstPad> {};
template <>
struct RefTraits<GstBus> : GstObjectRefTraits<GstBus> {};
template <>
struct RefTraits<GstClock> : GstObjectRefTraits<GstClock> {};
template <>
struct RefTraits<GstDevice> : GstObjectRefTraits<GstDevice> {};
template <>
struct RefTraits<GstDeviceMonitor> : GstObjectRefTraits<GstDeviceMonitor> {};
template <>
struct RefTraits<GstDeviceProvider> : GstObjectRefTraits<GstDeviceProvider> {};
template <>
struct RefTraits<GstTracer> : GstObjectRefTraits<GstTracer> {};
template <>
struct RefTraits<GstElementFactory> : GstObjectRefTraits<GstElementFactory> {};
template <>
struct RefTraits<GstPluginFeature> : GstObjectRefTraits<GstPluginFeature> {};
template <>
struct RefTraits<GstPlugin> : GstObjectRefTraits<GstPlugin> {};

template <>
struct RefTraits<GstCaps> : GstMiniObjectRefTraits<GstCaps> {};
template <>
struct RefTraits<GstBuffer> : GstMiniObjectRefTraits<GstBuffer> {};
template <>
struct RefTraits<GstEvent> : GstMiniObjectRefTraits<GstEvent> {};
template <>
struct RefTraits<GstMessage> : GstMiniObjectRefTraits<GstMessage> {};
template <>
struct RefTraits<GstSample> : GstMiniObjectRefTraits<GstSample> {};
template <>
struct RefTraits<GstQuery> : GstMiniObjectRefTraits<GstQuery> {};

template <>
struct OwnedTraits<GError> {
    static void free(GError* error) { g_error_free(error); }
};
// A string GLib allocated (g_free).
template <>
struct OwnedTraits<gchar> {
    static void free(gchar* string) { g_free(string); }
};
// A NULL-terminated array of such strings (g_strfreev).
template <>
struct OwnedTraits<gchar*> {
    static void free(gchar** strings) { g_strfreev(strings); }
};
template <>
struct OwnedTraits<GstStructure> {
    static void free(GstStructure* structure) { gst_structure_free(structure); }
};
// The list cells only: whoever takes the items out owns what they point to.
template <>
struct OwnedTraits<GList> {
    static void free(GList* list) { g_list_free(list); }
};
template <>
struct OwnedTraits<GstIterator> {
    static void free(GstIterator* iterator) { gst_iterator_free(iterator); }
};

template <typename T>
using GstRef = Ref<T>;

using ObjectRef = Ref<GstObject>;
using ElementRef = Ref<GstElement>;
using BinRef = Ref<GstBin>;
using PadRef = Ref<GstPad>;
using BusRef = Ref<GstBus>;
using ClockRef = Ref<GstClock>;
using DeviceRef = Ref<GstDevice>;
using DeviceMonitorRef = Ref<GstDeviceMonitor>;
using TracerRef = Ref<GstTracer>;
using CapsRef = Ref<GstCaps>;
using BufferRef = Ref<GstBuffer>;
using EventRef = Ref<GstEvent>;
using MessageRef = Ref<GstMessage>;
using SampleRef = Ref<GstSample>;

using OwnedError = Owned<GError>;
using OwnedString = Owned<gchar>;
using OwnedStrings = Owned<gchar*>;
using OwnedStructure = Owned<GstStructure>;
using OwnedList = Owned<GList>;

// A new element of that factory, owned (its floating reference sunk); null when the factory is missing.
inline ElementRef makeElement(const char* factory, const char* name = nullptr)
{
    return ElementRef::adopt(gst_element_factory_make(factory, name));
}

// Takes over a list whose cells and items are the caller's ("transfer full"), such as a device
// monitor's devices: the items become owned references and the cells are freed.
template <typename T>
QList<Ref<T>> adoptList(GList* list)
{
    const OwnedList cells(list);
    QList<Ref<T>> items;
    for (GList* item = list; item; item = item->next)
        items << Ref<T>::adopt(static_cast<T*>(item->data));
    return items;
}

} // namespace platform
