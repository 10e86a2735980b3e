#pragma once

#include "platform/core/Error.h"

namespace platform {

// The domain of status codes that signature checks report in, by the name callers know it by.
inline const QString SecurityErrorDomain = QStringLiteral("NSOSStatusErrorDomain");

// The failures of signing and of the static signature check, with the status codes of their kind.
class CodeSignatureErrors {
public:
    enum Code : qint64 {
        invalidSymlink = -67003, // a symbolic link leads out of the bundle, or nowhere
        internal = -67048,       // a file could not be read or written, or the crypto library failed
        modified = -67054,       // a file differs from the list: changed, added, removed, other mode
        badFormat = -67058,      // the list or the signature file is not in its strict form
        invalid = -67061,        // the signature does not verify
        unsigned_ = -67062,      // no signature
        notFound = -67068,       // no bundle at the path
    };

    // An error of the code, whose description names the path it concerns.
    static Error make(Code code, const QString& description, const QString& path);
};

} // namespace platform
