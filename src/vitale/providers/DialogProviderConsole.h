#pragma once

#include "vitale/DialogProvider.h"

namespace vitale::providers {

/// Asks at the console, again and again until the answer is valid. The end of the input counts as giving up.
class DialogProviderConsole final : public DialogProvider {
public:
    std::optional<support::Secret> getPin(const support::Text& message) override;
    std::optional<std::int32_t>
    selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) override;
    void setReaders(const std::vector<model::CardReaderInfo>&) override {}
    void showError(const std::string& message, model::CardType cardType) override;
    bool waitUserAction(const std::string& message, model::CardType cardType) override;
};

} // namespace vitale::providers
