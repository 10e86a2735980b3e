#include "export/model/ExportStrategy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The serial form of an export strategy; a strategy that reads and writes must read back and write the
// same text again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::Result<ExportStrategy> strategy = ExportStrategy::decoded(json);
    if (!strategy)
        return 0;
    (void)strategy->debugDescription();
    const platform::Result<QByteArray> encoded = strategy->encoded();
    if (!encoded)
        return 0;
    const platform::Result<ExportStrategy> again = ExportStrategy::decoded(*encoded);
    if (!again)
        std::abort();
    const platform::Result<QByteArray> reencoded = again->encoded();
    if (!reencoded || *reencoded != *encoded)
        std::abort();
    return 0;
}
