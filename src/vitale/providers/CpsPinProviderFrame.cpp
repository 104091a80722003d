#include "vitale/providers/CpsPinProviderFrame.h"

#include "desktop/PinField.h"
#include "vitale/Errors.h"
#include "vitale/PinRule.h"

#include <QLabel>

namespace vitale::providers {

CpsPinProviderFrame::CpsPinProviderFrame()
    : VitaleSideFrame(CPS_APPEARANCE, {.form = {44, 0, 75, 0}, .buttons = {0, 18, 12, 12}}),
      pinPasswordField_(new desktop::PinField({72, 25})) {
    inputRow_ = addPinRow(pinPasswordField_, 6);
    addMessageLine(53, Qt::AlignCenter)->setEnabled(false);
}

std::optional<support::Secret> CpsPinProviderFrame::getPin(const support::Text& message) {
    std::optional<Answer> answer = ask([this, message] {
        setMessage(message.value_or(""));
        clearInputs();
        inputRow_->show();
    });
    return answer ? std::optional(std::move(answer->pin)) : std::nullopt;
}

void CpsPinProviderFrame::setReaders(const std::vector<model::CardReaderInfo>& readers) {
    if (readers.empty())
        return;
    // A diagnosis lists the readers too: it must not add a PIN field to a request for the card.
    post([this] {
        if (!isAsking())
            inputRow_->show();
    });
    // The reader of the card that the read is about, not of the CPS card this window asks for. No one sees the
    // choice: the list stays hidden and the facade ignores the name.
    const auto holdsTheCardToRead = [](auto type) { return type != model::ReaderType::TYPE_CPS; };
    preselectReader(readers, holdsTheCardToRead);
}

std::optional<CpsPinProviderFrame::Answer> CpsPinProviderFrame::readAnswer() {
    return pinAnswer(*pinPasswordField_, Errors::NO_PIN_ERROR, PIN_RULE);
}

void CpsPinProviderFrame::clearInputs() {
    pinPasswordField_->forget();
}

} // namespace vitale::providers
