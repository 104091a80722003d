#pragma once

#include "vitale/providers/CpsPinProviderFrame.h"
#include "vitale/providers/VitaleProviderFrame.h"

namespace vitale::providers {

/// Asks the user in two windows, one for each card. Made and destroyed on the GUI thread; its operations may be called
/// from any thread.
class DialogProviderPopup final : public DialogProvider {
public:
    std::optional<support::Secret> getPin(const support::Text& message) override;
    void registerFacade(VitaleFacade& facade) override;
    std::optional<std::int32_t>
    selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) override;
    void setReaders(const std::vector<model::CardReaderInfo>& readers) override;
    void showError(const std::string& message, model::CardType cardType) override;
    bool waitUserAction(const std::string& message, model::CardType cardType) override;
    void withdrawQuestions(std::uint64_t session) override {
        cpsFrame_.withdrawQuestions(session);
        vitaleFrame_.withdrawQuestions(session);
    }

private:
    CpsPinProviderFrame cpsFrame_;
    VitaleProviderFrame vitaleFrame_;
};

} // namespace vitale::providers
