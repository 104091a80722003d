#pragma once

#include "support/Text.h"

namespace cps {

/// A well-formed X.509 certificate.
class X509Certificate {
public:
    /// From DER. What follows the certificate, such as the padding of a card file, is dropped. Throws support::Error.
    static X509Certificate parse(std::span<const std::uint8_t> der);

    /// In DER.
    const support::Bytes& getEncoded() const { return encoded_; }

    bool operator==(const X509Certificate&) const = default;

private:
    explicit X509Certificate(support::Bytes encoded) : encoded_(std::move(encoded)) {}

    support::Bytes encoded_;
};

} // namespace cps
