#include "update/feed/ZQUpdateFeed.h"

#include <cstddef>
#include <cstdint>

// The feed's JSON answer, read for a fixed build and system.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto tracks = ZQUpdateFeed::readJSONData(body, QStringLiteral("100"), QStringLiteral("12.0.0"));
    if (tracks) {
        for (const auto& track : *tracks) {
            for (const auto& update : track->updates())
                (void)update->date();
        }
    }
    return 0;
}
