#pragma once

#include "platform/core/Result.h"
#include "platform/security/SigningKey.h"

#include <QString>

namespace platform {

// Signs a bundle: writes Contents/_CodeSignature/CodeResources, the list of everything in the bundle
// (CodeResources.h), and Contents/_CodeSignature/CodeSignature, the Ed25519 signature of that list with
// the signer's public key beside it. A bundle that could not pass its own check is not signed: a link
// leading out of it, a file that is not a file, folder or link, or a signature folder that is a link or
// holds anything else. Runs on the caller's thread.
class CodeSigner {
public:
    static Status signBundle(const QString& bundlePath, const SigningKey& key);
};

} // namespace platform
