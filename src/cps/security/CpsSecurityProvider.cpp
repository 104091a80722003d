/*
 * Publishes one "Signature" service per supported algorithm in the process-wide provider list. A
 * service creates a new engine at each request and hands it the provider's weak pointer to the
 * card operations, so the operations may disappear before the engine signs.
 */
#include "cps/security/CpsSecurityProvider.h"

#include "cps/security/CpsOperationSignature.h"

namespace cps {
namespace {

using SupportedAlgorithm = CpsOperationProviderSpi::SupportedAlgorithm;

constexpr const char* SIGNATURE_TYPE = "Signature";

} // namespace

// The service keeps a reference to its provider, which owns it through putService, so it must not
// be used once the provider is gone.
CpsSecurityProvider::CpsSecurityService::CpsSecurityService(const CpsSecurityProvider& provider,
                                                            std::string serviceType,
                                                            SupportedAlgorithm serviceAlgorithm)
    : SecurityService(std::move(serviceType), support::toString(serviceAlgorithm),
                      "fr.dizirizadev.cps.security.CpsSignature"),
      provider_(provider), supportedAlgorithm_(serviceAlgorithm) {}

std::unique_ptr<SignatureEngine> CpsSecurityProvider::CpsSecurityService::newInstance() const {
    if (type != SIGNATURE_TYPE || !CpsOperationProviderSpi::supportAlgorithm(algorithm))
        throw NoSuchAlgorithmException("Algorithme non suporté : " + algorithm);
    return std::make_unique<CpsOperationSignature>(provider_.operations_, supportedAlgorithm_);
}

CpsSecurityProvider::CpsSecurityProvider(std::weak_ptr<CpsOperationProviderSpi> operations)
    : SecurityProvider(NAME, VERSION, "CPS Security Provider"), operations_(std::move(operations)) {
    // Turns each index into an enumerator, which holds as long as the enumerators are numbered
    // from 0 without gaps.
    for (std::size_t i = 0; i < support::enumNames<SupportedAlgorithm>.size(); ++i)
        putService(std::make_unique<CpsSecurityService>(*this, SIGNATURE_TYPE, static_cast<SupportedAlgorithm>(i)));
}

std::shared_ptr<CpsSecurityProvider>
CpsSecurityProvider::registerIfNone(std::weak_ptr<CpsOperationProviderSpi> operations) {
    // The lambda runs only when NAME is still free; otherwise the provider already there is
    // returned and `operations` is ignored. The result is null if the provider under that name is
    // of another type.
    return std::dynamic_pointer_cast<CpsSecurityProvider>(
        addIfNone(NAME, [&] { return std::make_shared<CpsSecurityProvider>(std::move(operations)); }));
}

} // namespace cps
