#include "platform/core/PropertyList.h"

#include <cstddef>
#include <cstdint>

// Property lists in XML form; whatever reads must also write.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::Result<QVariant> value = platform::PropertyList::fromXml(xml);
    if (value)
        (void)platform::PropertyList::toXml(*value);
    return 0;
}
