#pragma once

#include "platform/core/Owned.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <openssl/types.h>

namespace platform {

// An Ed25519 key pair. The private key never leaves the object except through save(), which writes it
// for its owner alone; no key is built into any program. Move-only; a key may be used from one thread
// at a time.
class SigningKey {
public:
    static Result<SigningKey> generate();
    // A PKCS#8 PEM private key; an encrypted key or one of another algorithm is refused.
    static Result<SigningKey> load(const QString& pemPath);

    SigningKey(SigningKey&&) noexcept;
    SigningKey& operator=(SigningKey&&) noexcept;
    ~SigningKey();

    // Writes the private key as PKCS#8 PEM, mode 0600, through a sibling file renamed over the path.
    Status save(const QString& pemPath) const;
    // The raw 32 bytes of the public key.
    QByteArray publicKey() const;

    // The 64-byte Ed25519 signature of a message.
    Result<QByteArray> sign(const QByteArray& message) const;
    // Whether a signature of a message verifies under a raw public key.
    static bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

private:
    explicit SigningKey(Owned<EVP_PKEY> key);

    Owned<EVP_PKEY> m_key;
};

} // namespace platform
