#pragma once

#include "cps/CpsException.h"
#include "cps/CpsListener.h"
#include "cps/CpsOperationProviderSpi.h"
#include "cps/PinProvider.h"
#include "cps/model/CardReaderInfo.h"
#include "cps/security/CpsPrivateKey.h"
#include "support/PinRule.h"

namespace cps {

/// The CPS card as the rest of the agent sees it. `getAvailableReaders`, `getLoginReader`, `isAvailable` and
/// `selectReader` never wait for a PIN prompt, so a window may call them from its own thread while one is open.
class CpsFacade : public CpsOperationProviderSpi {
public:
    using CpsOperationProviderSpi::readInfo;
    using CpsOperationProviderSpi::sign;

    /// Logs out of the card and forgets the session and its PIN.
    virtual void close() = 0;
    virtual void addListener(CpsListener& listener) = 0;
    /// The value of the card's data object with that label. Needs a session: it never asks for the PIN.
    virtual std::optional<support::Bytes> findObject(const std::string& label) = 0;
    virtual std::vector<model::CardReaderInfo> getAvailableReaders() = 0;
    /// The reader that the PIN asked now is meant for: the one picked while it is asked, else that of the card in use
    /// (the card whose login was accepted last), else the one selected; nothing when none is known.
    virtual std::optional<std::int64_t> getLoginReader() { return std::nullopt; }
    /// The rule that a PIN for the card in that reader must keep, which the login asks too: digits alone, within the
    /// lengths that the card tells, if it does. Never waits for a prompt.
    virtual support::PinRule getPinRule(std::int64_t readerId) = 0;
    virtual PinProvider& getPinProvider() = 0;
    /// Whether some reader holds a card.
    virtual bool isAvailable() = 0;
    /// Whether a session is open, on the card that is still in the reader.
    virtual bool isLogged() = 0;
    /// The card record with its `selectedActivity`, which the user chooses when asked to and there are several.
    virtual CpsCardInfo readInfo(bool selectActivity) = 0;
    /// The reader of the next logins; absent for the only reader that holds a card.
    virtual void selectReader(std::optional<std::int64_t> readerId) = 0;
    /// Logs in on the selected reader, without asking the user anything.
    virtual void setPin(const support::Secret& pin) = 0;

    support::Bytes sign(const support::Bytes& data) { return sign(IgcZuzerAlias::SIGNATURE, data); }

    std::vector<X509Certificate> getCertificationChain(IgcZuzerAlias alias) { return {getCertificate(alias).value()}; }
    CpsPrivateKey getPrivateKey(IgcZuzerAlias alias) const { return CpsPrivateKey(alias); }

    X509Certificate getAuthenticationCertificate() { return getCertificate(IgcZuzerAlias::AUTHENTIFICATION).value(); }
    std::vector<X509Certificate> getAuthenticationCertificationChain() {
        return getCertificationChain(IgcZuzerAlias::AUTHENTIFICATION);
    }
    CpsPrivateKey getAuthenticationPrivateKey() const { return getPrivateKey(IgcZuzerAlias::AUTHENTIFICATION); }

    X509Certificate getSignatureCertificate() { return getCertificate(IgcZuzerAlias::SIGNATURE).value(); }
    std::vector<X509Certificate> getSignatureCertificationChain() {
        return getCertificationChain(IgcZuzerAlias::SIGNATURE);
    }
    CpsPrivateKey getSignaturePrivateKey() const { return getPrivateKey(IgcZuzerAlias::SIGNATURE); }
};

} // namespace cps
