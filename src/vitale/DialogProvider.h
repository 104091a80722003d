#pragma once

#include "support/Secret.h"
#include "vitale/model/CardReaderInfo.h"
#include "vitale/model/CardType.h"
#include "vitale/model/data/TAsnBeneficiaire.h"

#include <cstdint>

namespace vitale {

class VitaleFacade;

/// What the facade asks of the user, on the thread of the operation. A question may block without time-out, and any
/// call may throw VitaleException to end the operation. Of the facade, a provider calls back only selectReader.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    /// False for a provider that has no user to ask: the CPS PIN then comes from VitaleFacade::setPin.
    virtual bool canAskUser() const { return true; }

    /// The CPS PIN, or nothing when the user gives up. The message tells the tries left.
    virtual std::optional<support::Secret> getPin(const support::Text& message) = 0;
    /// Called once, while the facade is being constructed.
    virtual void registerFacade(VitaleFacade&) {}
    /// An index in the list, or nothing when the user gives up.
    virtual std::optional<std::int32_t>
    selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) = 0;
    virtual void setReaders(const std::vector<model::CardReaderInfo>& readers) = 0;
    virtual void showError(const std::string& message, model::CardType cardType) = 0;
    /// True once the user has done what the message asks, false when they give up.
    virtual bool waitUserAction(const std::string& message, model::CardType cardType) = 0;
    /// From any thread. The questions of `session` and of the sessions before it (support::questionSession()) are
    /// given up as the user would give them up, the one that waits and every later one: who asked can no longer be
    /// answered. Those of a later session, or of none, are not touched.
    virtual void withdrawQuestions(std::uint64_t /*session*/) {}
};

} // namespace vitale
