#pragma once

#include "platform/core/Owned.h"
#include "platform/core/Result.h"

#include <QString>

namespace platform {

struct LibraryHandle; // what dlopen() returns

template <>
struct OwnedTraits<LibraryHandle> {
    static void free(LibraryHandle* handle);
};

// A shared library loaded while the process runs, with its symbols in the process's global scope. It
// stays mapped for the life of the process (objects it made may outlive this owner).
//
// Threads: any; open() blocks while the library loads.
class LoadedLibrary {
public:
    // The error (Cocoa domain, executable load error) carries the loader's reason.
    static Result<LoadedLibrary> open(const QString& path);

    // Null when the library has no such symbol.
    void* symbol(const char* name) const;

private:
    explicit LoadedLibrary(Owned<LibraryHandle> handle)
        : m_handle(std::move(handle))
    {}

    Owned<LibraryHandle> m_handle;
};

} // namespace platform
