/*
 * Packs a status code, its description and the path concerned into one Error, so that a caller can
 * read them separately.
 */
#include "platform/security/CodeSignatureErrors.h"

namespace platform {

Error CodeSignatureErrors::make(Code code, const QString& description, const QString& path)
{
    return Error(SecurityErrorDomain, code,
                 {{LocalizedDescriptionKey, description}, {FilePathErrorKey, path}});
}

} // namespace platform
