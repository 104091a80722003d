#pragma once

#include "cps/CpsOperationProviderSpi.h"
#include "cps/security/SecurityProvider.h"

namespace cps {

/// Gathers a message and has the card sign it. It does not verify: that needs the certificate, not the card.
class CpsOperationSignature final : public SignatureEngine {
public:
    CpsOperationSignature(std::weak_ptr<CpsOperationProviderSpi> operations,
                          CpsOperationProviderSpi::SupportedAlgorithm algorithm)
        : operations_(std::move(operations)), algorithm_(algorithm) {}

    /// Throws std::invalid_argument unless the key is a CpsPrivateKey.
    void engineInitSign(const PrivateKey& key) override;
    void engineUpdate(std::uint8_t byte) override;
    void engineUpdate(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) override;
    /// May ask the user for the PIN.
    support::Bytes engineSign() override;

private:
    std::weak_ptr<CpsOperationProviderSpi> operations_;
    CpsOperationProviderSpi::SupportedAlgorithm algorithm_;
    std::optional<IgcZuzerAlias> alias_;
    support::Bytes message_;
};

} // namespace cps
