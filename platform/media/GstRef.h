#pragma once

#include <gst/gst.h>
#include <utility>

namespace platform {

// Owns one reference to a GStreamer object (element, pad, bus, caps, buffer ...). Adopting takes over
// a reference the caller already holds; a floating element is sunk first so the holder owns it.
template <typename T>
class GstRef {
public:
    GstRef() = default;
    static GstRef adopt(T* object) { return GstRef(object); }
    static GstRef retain(T* object)
    {
        if (object)
            refObject(object);
        return GstRef(object);
    }

    GstRef(const GstRef& other)
        : m_object(other.m_object)
    {
        if (m_object)
            refObject(m_object);
    }
    GstRef(GstRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {}
    GstRef& operator=(GstRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GstRef() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T* release() { return std::exchange(m_object, nullptr); }
    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            unrefObject(object);
    }

private:
    static constexpr bool isMiniObject = std::is_same_v<T, GstCaps> || std::is_same_v<T, GstBuffer> ||
                                         std::is_same_v<T, GstMessage> || std::is_same_v<T, GstSample>;

    explicit GstRef(T* object)
        : m_object(object)
    {
        // Mini objects (some of them opaque types) are never floating.
        if constexpr (!isMiniObject) {
            if constexpr (std::is_base_of_v<GstObject, T> || std::is_same_v<T, GstElement> ||
                          std::is_same_v<T, GstPad> || std::is_same_v<T, GstBin>) {
                if (m_object && g_object_is_floating(m_object))
                    gst_object_ref_sink(m_object);
            }
        }
    }

    static void refObject(T* object)
    {
        if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_ref(object);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_ref(object);
        else if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_ref(object);
        else if constexpr (std::is_same_v<T, GstSample>)
            gst_sample_ref(object);
        else
            gst_object_ref(object);
    }
    static void unrefObject(T* object)
    {
        if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_unref(object);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_unref(object);
        else if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_unref(object);
        else if constexpr (std::is_same_v<T, GstSample>)
            gst_sample_unref(object);
        else
            gst_object_unref(object);
    }

    T* m_object = nullptr;
};

using ElementRef = GstRef<GstElement>;
using PadRef = GstRef<GstPad>;
using CapsRef = GstRef<GstCaps>;

} // namespace platform
