#include "update/ZQUpdateVersionString.h"
#include "update/ZQUpdaterVersionComparison.h"
#include "update/ZQVersionNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Two version strings (split at the first line feed): splitting, and both comparisons, which must be
// antisymmetric for sorting to mean anything.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = text.indexOf(u'\n');
    const QString a = split < 0 ? text : text.left(split);
    const QString b = split < 0 ? QString() : text.mid(split + 1);
    (void)ZQUpdateSplitVersionString(a);
    if (ZQUpdaterVersionComparison::compareVersion(a, b) != -ZQUpdaterVersionComparison::compareVersion(b, a))
        std::abort();
    const ZQVersionNumber x = ZQVersionNumber::versionNumberWithString(a);
    const ZQVersionNumber y = ZQVersionNumber::versionNumberWithString(b);
    if (x.compare(y) != -y.compare(x))
        std::abort();
    (void)ZQVersionNumber::parseAsMajorMinorPatch(a);
    return 0;
}
