#include "app/library/store/Digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace plenix::library {

Sha256Digest sha256(std::span<const std::uint8_t> bytes)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    // The one-shot form allocates nothing that could fail half way; a failure here means
    // the crypto library itself is broken, and no digest would be trustworthy.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1
        || length != digest.size())
        std::abort();
    return digest;
}

} // namespace plenix::library
