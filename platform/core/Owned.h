#pragma once

#include <memory>

namespace platform {

// How a C library frees one of its uncounted types (GError, a g_malloc'd string, a libpulse main
// loop ...). No default, as for RefTraits: a specialisation gives  static void free(T*);
template <typename T>
struct OwnedTraits;

template <typename T>
struct OwnedDeleter {
    void operator()(T* object) const { OwnedTraits<T>::free(object); }
};

// The one owner of an uncounted C object; counted ones are held by Ref.
template <typename T>
using Owned = std::unique_ptr<T, OwnedDeleter<T>>;

} // namespace platform
