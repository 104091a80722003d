/*
 * Shows the beneficiaries of a Vitale card in a drop-down list and turns the user's choice into an
 * index. selectBeneficiaire fills the list within the question that it hands to ask, readAnswer
 * reads the chosen row back, and clearInputs empties the list. The visibility of the input row is
 * what tells a choice from a plain confirmation.
 */
#include "vitale/providers/VitaleProviderFrame.h"

#include "vitale/utils/VitaleUtils.h"

#include <QComboBox>

namespace vitale::providers {
namespace {

QString itemText(const model::data::TAsnBeneficiaire& beneficiaire) {
    const auto identity = beneficiaire.ident.value_or(model::data::TAsnIdentification{});
    return QString::fromStdString(identity.nomUsuel.value_or("") + " " + identity.prenomUsuel.value_or("") + " - " +
                                  utils::VitaleUtils::getDateNaissance(identity).value_or(""));
}

} // namespace

VitaleProviderFrame::VitaleProviderFrame()
    : VitaleSideFrame({.title = "Vitale",
                       .accessibleName = "Vitale",
                       .accessibleDescription = "Orvala Vitale frame",
                       .iconDescription = "ORVALA Vitale",
                       .background = "background-vitale.png"},
                      {.form = {69, 0, 42, 0}, .buttons = {0, 33, 12, 12}}),
      beneficiaireList_(dropDownList("beneficiaireList", 22)) {
    beneficiaireList_->setFixedWidth(300);
    beneficiaireList_->setMaxVisibleItems(30);
    inputRow_ = addRow(caption("Bénéficiaires", Qt::white), beneficiaireList_, 18);
    addMessageLine(46, Qt::AlignCenter);
}

std::optional<std::int32_t>
VitaleProviderFrame::selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) {
    // The vector is captured by value, so the question has its own list whatever becomes of the
    // caller's.
    const std::optional<Answer> answer = ask([this, beneficiaires] {
        setMessage("Veuillez sélectionner un bénéficiaire");
        beneficiaireList_->clear();
        // Items keep the order of the vector: index 2 in the list is beneficiaires[2].
        for (const model::data::TAsnBeneficiaire& beneficiaire : beneficiaires)
            beneficiaireList_->addItem(itemText(beneficiaire));
        inputRow_->show();
        holdInputBriefly();
    });
    return answer ? std::optional(answer->index) : std::nullopt;
}

void VitaleProviderFrame::setReaders(const std::vector<model::CardReaderInfo>& readers) {
    preselectReader(readers, [](auto type) { return type == model::ReaderType::TYPE_VITALE; });
}

std::optional<VitaleProviderFrame::Answer> VitaleProviderFrame::readAnswer() {
    const int index = beneficiaireList_->currentIndex();
    // With the row hidden, as in waitUserAction, index -1 still counts as an answer; with the row
    // shown it means that nothing is chosen.
    if (inputRow_->isVisible() && index < 0)
        return std::nullopt;
    return Answer{.index = index};
}

void VitaleProviderFrame::clearInputs() {
    inputRow_->hide();
    beneficiaireList_->clear();
}

} // namespace vitale::providers
