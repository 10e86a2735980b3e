#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {

// The static check of a bundle's code signature. A bundle is validly signed when its signature verifies
// under the public key beside it and the bundle holds exactly what its CodeResources lists: no file
// changed, added or removed, no mode or link target changed, and no symbolic link leading out of the
// bundle. Validly signed says intact, not trusted: whose key it is, is for the caller to compare
// (haveSameSigner()). Runs on the caller's thread and reads the files synchronously.
class CodeSignature {
public:
    // The signer's raw public key when the bundle is validly signed, else an error in
    // SecurityErrorDomain with a CodeSignatureErrors code.
    static Result<QByteArray> checkBundle(const QString& bundlePath);
    // The same check for the bundle that holds a file: the nearest folder above it holding Contents/.
    static Result<QByteArray> checkCodeAtPath(const QString& pathInsideBundle);
    // Whether both bundles are validly signed by the same key.
    static bool haveSameSigner(const QString& bundleA, const QString& bundleB);
};

} // namespace platform
