#pragma once

#include "vitale/providers/VitaleSideFrame.h"

namespace vitale::providers {

/// The window that asks for the Vitale card and for one of its beneficiaries, and shows the errors.
class VitaleProviderFrame : public VitaleSideFrame {
public:
    VitaleProviderFrame();

    std::optional<support::Secret> getPin(const support::Text&) override { return std::nullopt; }
    std::optional<std::int32_t>
    selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) override;
    void setReaders(const std::vector<model::CardReaderInfo>& readers) override;

private:
    std::optional<Answer> readAnswer() override;
    void clearInputs() override;

    QComboBox* beneficiaireList_;
};

} // namespace vitale::providers
