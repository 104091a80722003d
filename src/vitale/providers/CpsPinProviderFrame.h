#pragma once

#include "vitale/providers/VitaleSideFrame.h"

namespace vitale::providers {

/// The window that asks for the CPS card and its PIN during a Vitale read.
class CpsPinProviderFrame : public VitaleSideFrame {
public:
    CpsPinProviderFrame();

    /// Never empty.
    std::optional<support::Secret> getPin(const support::Text& message) override;
    std::optional<std::int32_t> selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>&) override {
        return std::nullopt;
    }
    void setReaders(const std::vector<model::CardReaderInfo>& readers) override;

private:
    std::optional<Answer> readAnswer() override;
    void clearInputs() override;

    desktop::PinField* pinPasswordField_;
};

} // namespace vitale::providers
