/*
 * Gives a beneficiary's birth date as text to display, from the full date or else from the short
 * one on the card.
 */
#include "vitale/utils/VitaleUtils.h"

namespace vitale::utils {

support::Text VitaleUtils::getDateNaissance(const model::data::TAsnIdentification& identity) {
    const auto naissance = identity.getNaissance();
    if (!naissance)
        return "";
    const std::u32string date = support::decodeUtf8(naissance->date.value_or(""));
    // 12031985 gives 12/03/1985.
    if (date.size() == 8)
        return support::encodeUtf8(date.substr(0, 2) + U'/' + date.substr(2, 2) + U'/' + date.substr(4));
    const std::u32string onCard = support::decodeUtf8(naissance->dateEnCarte.value_or(""));
    // Here the year comes first: 850312 gives 12/03/85.
    if (onCard.size() == 6)
        return support::encodeUtf8(onCard.substr(4) + U'/' + onCard.substr(2, 2) + U'/' + onCard.substr(0, 2));
    return date.empty() ? naissance->dateEnCarte : naissance->date;
}

} // namespace vitale::utils
