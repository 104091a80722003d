#pragma once

#include "cps/IgcZuzerAlias.h"
#include "cps/model/CpsCardInfo.h"
#include "cps/security/X509Certificate.h"

namespace cps {

/// The card operations. Each of them may ask the user for the PIN, and raises CpsException or support::Error.
class CpsOperationProviderSpi {
public:
    ORVALA_NESTED_ENUM(SupportedAlgorithm, SHA256WithRSA);

    virtual ~CpsOperationProviderSpi() = default;

    /// Nothing only for an absent alias.
    virtual std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> alias) = 0;
    virtual CpsCardInfo readInfo() = 0;
    virtual support::Bytes sign(IgcZuzerAlias alias, const support::Bytes& data, SupportedAlgorithm algorithm) = 0;
    support::Bytes sign(IgcZuzerAlias alias, const support::Bytes& data) {
        return sign(alias, data, SupportedAlgorithm::SHA256WithRSA);
    }

    /// Whatever the case of its letters.
    static bool supportAlgorithm(const support::Text& name) {
        const auto& known = support::enumNames<SupportedAlgorithm>;
        return name && std::any_of(known.begin(), known.end(),
                                   [&](std::string_view each) { return support::equalsIgnoreCase(each, *name); });
    }
};

} // namespace cps
