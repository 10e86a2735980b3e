#pragma once

#include "platform/core/Owned.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

// How platform/security holds OpenSSL's handles: each has one owner that frees it.
namespace platform {

template <>
struct OwnedTraits<EVP_PKEY> {
    static void free(EVP_PKEY* key) { EVP_PKEY_free(key); }
};

template <>
struct OwnedTraits<EVP_MD_CTX> {
    static void free(EVP_MD_CTX* context) { EVP_MD_CTX_free(context); }
};

template <>
struct OwnedTraits<EVP_PKEY_CTX> {
    static void free(EVP_PKEY_CTX* context) { EVP_PKEY_CTX_free(context); }
};

template <>
struct OwnedTraits<BIO> {
    static void free(BIO* bio) { BIO_free(bio); }
};

} // namespace platform
