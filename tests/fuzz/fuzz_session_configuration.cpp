#include "recording/SessionConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The stored session configuration; a configuration that reads must encode and read back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::Result<SessionConfiguration> configuration = SessionConfiguration::decoded(json);
    if (!configuration)
        return 0;
    const platform::Result<QByteArray> encoded = configuration->encoded();
    if (!encoded)
        return 0;
    const platform::Result<SessionConfiguration> again = SessionConfiguration::decoded(*encoded);
    if (!again || !(*again == *configuration))
        std::abort();
    return 0;
}
