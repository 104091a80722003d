#pragma once

#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace cps_simulator {

using Bytes = std::vector<unsigned char>;

/// An RSA-2048 key, generated when it is first used, since that takes a few tenths of a second.
class KeyPair {
public:
    static constexpr std::size_t SIGNATURE_SIZE = 256;
    /// What PKCS#1 v1.5 padding leaves of a block.
    static constexpr std::size_t MAX_BLOCK_SIZE = SIGNATURE_SIZE - 11;

    /// Self-signed, in DER; the same at every call.
    const Bytes& certificate(const std::string& commonName);
    /// Pads the block and signs it as it stands.
    Bytes signBlock(const Bytes& block);
    Bytes signWithSha256(const Bytes& message);

private:
    EVP_PKEY* key();

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
    Bytes certificate_;
};

} // namespace cps_simulator
