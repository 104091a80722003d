#pragma once

#include "vitale/DialogProvider.h"
#include "vitale/VitaleException.h"

namespace vitale::providers {

/// For unattended set-ups: takes the first beneficiary, and fails the command where a user would be needed.
class NoDialogProvider final : public DialogProvider {
public:
    bool canAskUser() const override { return false; }
    std::optional<support::Secret> getPin(const support::Text&) override { return std::nullopt; }
    std::optional<std::int32_t> selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>&) override {
        return 0;
    }
    void setReaders(const std::vector<model::CardReaderInfo>&) override {}
    void showError(const std::string& message, model::CardType) override {
        throw VitaleException("VITALE : " + message, model::CodeErreur::ERR_INCONNUE);
    }
    bool waitUserAction(const std::string& message, model::CardType) override {
        throw VitaleException(message, model::CodeErreur::ERR_CARTE_ABSENTE);
    }
};

} // namespace vitale::providers
