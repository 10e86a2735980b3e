/*
 * Wraps dlopen() in an owner that hands out symbols by name. A loader failure becomes an Error,
 * and the owner's deleter calls dlclose(), which gives up the handle but leaves the code mapped
 * because of RTLD_NODELETE.
 */
#include "platform/core/LoadedLibrary.h"

#include "platform/core/Error.h"

#include <dlfcn.h>

namespace platform {

namespace {

constexpr qint64 executableLoadError = 3587;

} // namespace

void OwnedTraits<LibraryHandle>::free(LibraryHandle* handle)
{
    dlclose(handle);
}

Result<LoadedLibrary> LoadedLibrary::open(const QString& path)
{
    // RTLD_NOW resolves functions at load, so an undefined one fails here and not at its first
    // call.
    void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        return Error(
            CocoaErrorDomain, executableLoadError,
            {{LocalizedDescriptionKey, QStringLiteral("The library \"%1\" could not be loaded: %2")
                                           .arg(path, QString::fromLocal8Bit(reason ? reason : "?"))},
             {QStringLiteral("NSFilePath"), path}});
    }
    return LoadedLibrary(Owned<LibraryHandle>(static_cast<LibraryHandle*>(handle)));
}

void* LoadedLibrary::symbol(const char* name) const
{
    return dlsym(m_handle.get(), name);
}

} // namespace platform
