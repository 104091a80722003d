#pragma once

#include "support/Text.h"

namespace cps {

class ASN1Encoder {
public:
    /// The DigestInfo of a SHA-256 digest. Its algorithm has no NULL parameters, so it is 49 bytes long and not the
    /// usual 51: that is the form in which the backend gets the authentication signatures.
    static support::Bytes derEncode(std::span<const std::uint8_t> digest);
};

} // namespace cps
