#pragma once

#include <utility>

namespace platform {

// How a C library counts references to one of its types. There is deliberately no default: a type is
// held only after it says how it is counted, so a mini object can never be counted as a GObject.
// A specialisation gives
//     static void ref(T*);     // take one more reference
//     static void unref(T*);   // drop one reference
//     static T* sink(T*);      // only for types with floating references: turn the caller's floating
//                              // reference into a full one (g_object_ref_sink); omit otherwise
template <typename T>
struct RefTraits;

// Owns exactly one reference to a counted C object. The two ways in say where the reference comes from:
//   adopt(p)   the caller hands over a reference it owns ("transfer full"); a floating reference is
//              sunk, so a freshly made element is owned rather than leaked or double-counted;
//   retain(p)  the caller only lends the object ("transfer none"); a new reference is taken and a
//              floating one is never sunk.
// Nothing outside these holders counts references by hand.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}

    [[nodiscard]] static Ref adopt(T* object)
    {
        if constexpr (requires { RefTraits<T>::sink(object); }) {
            if (object)
                object = RefTraits<T>::sink(object);
        }
        return Ref(object);
    }
    [[nodiscard]] static Ref retain(T* object)
    {
        if (object)
            RefTraits<T>::ref(object);
        return Ref(object);
    }

    Ref(const Ref& other)
        : m_object(other.m_object)
    {
        if (m_object)
            RefTraits<T>::ref(m_object);
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.m_object == b.m_object; }

    // Gives the reference to a callee that takes it over ("transfer full").
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }
    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            RefTraits<T>::unref(object);
    }

private:
    explicit Ref(T* object)
        : m_object(object)
    {}

    T* m_object = nullptr;
};

} // namespace platform
