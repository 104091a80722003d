#include "vitale/providers/DialogProviderPopup.h"

namespace vitale::providers {
namespace {

std::string formatToHtml(const std::string& message) {
    const QString escaped = QString::fromStdString(message).toHtmlEscaped();
    return "<html>" + support::replaceAll(escaped.toStdString(), "\n", "<br/>") + "</html>";
}

} // namespace

std::optional<support::Secret> DialogProviderPopup::getPin(const support::Text& message) {
    return cpsFrame_.getPin(message);
}

void DialogProviderPopup::registerFacade(VitaleFacade& facade) {
    cpsFrame_.registerFacade(facade);
    vitaleFrame_.registerFacade(facade);
}

std::optional<std::int32_t>
DialogProviderPopup::selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) {
    return vitaleFrame_.selectBeneficiaire(beneficiaires);
}

void DialogProviderPopup::setReaders(const std::vector<model::CardReaderInfo>& readers) {
    cpsFrame_.setReaders(readers);
    vitaleFrame_.setReaders(readers);
}

void DialogProviderPopup::showError(const std::string& message, model::CardType) {
    vitaleFrame_.showError(formatToHtml(message), model::CardType::VITALE);
}

bool DialogProviderPopup::waitUserAction(const std::string& message, model::CardType cardType) {
    if (cardType == model::CardType::VITALE)
        return vitaleFrame_.waitUserAction(formatToHtml(message), cardType);
    return cpsFrame_.waitUserAction(formatToHtml(message), cardType);
}

} // namespace vitale::providers
