/*
 * Writes a DigestInfo by hand: an outer sequence that holds the fixed algorithm identifier, then
 * the digest as an octet string.
 */
#include "cps/asn1/ASN1Encoder.h"

#include "cps/CpsException.h"

#include <stdexcept>

namespace cps {
namespace {

constexpr std::uint8_t SEQUENCE = 0x30;
constexpr std::uint8_t OCTET_STRING = 0x04;
constexpr std::size_t MAX_SHORT_LENGTH = 0x7F;
constexpr std::array<std::uint8_t, 13> SHA256_ALGORITHM{SEQUENCE, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48,
                                                        0x01,     0x65, 0x03, 0x04, 0x02, 0x01};

} // namespace

support::Bytes ASN1Encoder::derEncode(std::span<const std::uint8_t> digest) {
    // For a digest of 32 bytes this is 13 + 2 + 32 = 47, to which the outer tag and length add
    // two.
    const std::size_t length = SHA256_ALGORITHM.size() + 2 + digest.size();
    // Both lengths are written in one byte, which DER allows up to 127, hence digests of at most
    // 112 bytes.
    if (length > MAX_SHORT_LENGTH)
        throw CpsException("Problème lors de l'encodage sha256", std::length_error("digest too long"));

    support::Bytes der(2 + length);
    auto out = der.begin();
    *out++ = SEQUENCE;
    *out++ = static_cast<std::uint8_t>(length);
    out = std::copy(SHA256_ALGORITHM.begin(), SHA256_ALGORITHM.end(), out);
    *out++ = OCTET_STRING;
    *out++ = static_cast<std::uint8_t>(digest.size());
    std::copy(digest.begin(), digest.end(), out);
    return der;
}

} // namespace cps
