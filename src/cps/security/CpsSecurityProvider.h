#pragma once

#include "cps/CpsOperationProviderSpi.h"
#include "cps/security/SecurityProvider.h"

namespace cps {

/// Offers the card's signing to the whole process. It does not own the card operations: the provider list outlives
/// the components, and a PIN window must not be destroyed after its toolkit.
class CpsSecurityProvider final : public SecurityProvider {
public:
    static constexpr const char* NAME = "Orvala-zuzer - CPS";
    static constexpr const char* VERSION = "3.0";

    class CpsSecurityService final : public SecurityService {
    public:
        CpsSecurityService(const CpsSecurityProvider& provider, std::string serviceType,
                           CpsOperationProviderSpi::SupportedAlgorithm serviceAlgorithm);

        std::unique_ptr<SignatureEngine> newInstance() const override;

    private:
        const CpsSecurityProvider& provider_;
        CpsOperationProviderSpi::SupportedAlgorithm supportedAlgorithm_;
    };

    /// `operations` may be null; signing then fails.
    explicit CpsSecurityProvider(std::weak_ptr<CpsOperationProviderSpi> operations);

    /// The first registration of the process stays.
    static std::shared_ptr<CpsSecurityProvider> registerIfNone(std::weak_ptr<CpsOperationProviderSpi> operations);

private:
    std::weak_ptr<CpsOperationProviderSpi> operations_;
};

} // namespace cps
