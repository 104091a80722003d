#pragma once

#include "vitale/DialogProvider.h"
#include "vitale/model/Acknowledge.h"
#include "vitale/model/InformationAPI.h"

namespace vitale {

class VitaleOperationProviderSpi {
public:
    virtual ~VitaleOperationProviderSpi() = default;

    virtual model::Acknowledge readVitaleWithoutCps(bool selectBeneficiaire) = 0;
    model::Acknowledge readVitaleWithoutCps() { return readVitaleWithoutCps(false); }
};

/// The operations on the Vitale card. Those that return an Acknowledge never throw: a failure is its status KO. With
/// `selectBeneficiaire`, the user picks one beneficiary of a card that holds several.
///
/// Thread-safe. The reads, setPin and close run one at a time, so they wait for a read that is parked in a dialog;
/// the other operations do not.
class VitaleFacade : public VitaleOperationProviderSpi {
public:
    /// Closes the card sessions; the PIN of setPin stays. The next read opens new sessions.
    virtual void close() = 0;
    virtual model::Acknowledge getAvailableReaders() = 0;
    virtual DialogProvider& getDialogProvider() = 0;
    /// Throws VitaleException.
    virtual model::InformationAPI getInformationsAPI() = 0;
    /// After a check of the CPS card and its PIN.
    virtual model::Acknowledge readVitale(bool selectBeneficiaire) = 0;
    virtual model::Acknowledge readVitaleDonneesIdentification(bool selectBeneficiaire) = 0;
    /// Has no effect: the readers are chosen by the cards they hold.
    virtual void selectReader(const std::string& name) = 0;
    /// The PIN of the CPS check when the provider is the silent one. Throws VitaleException, keeping nothing and
    /// leaving the PIN kept before as it was, for a PIN that breaks vitale::PIN_RULE or is empty.
    virtual void setPin(support::Secret pin) = 0;
};

} // namespace vitale
