#include "vitale/model/CardCpsInfo.h"

namespace vitale::model {

std::vector<CardCpsInfo::EtatCarte> CardCpsInfo::getEtats(std::int32_t stateWord) {
    using enum EtatCarte;
    std::vector<EtatCarte> states;
    std::int32_t bit = 1;
    for (const EtatCarte state : {CPS_ABSENTE, CPS_BLOQUEE, CPS_CODE_ACTIF, CPS_HORSVALIDITE, CPS_IDENTINCORRECT,
                                  CPS_NONAUTORISEE, CPS_DETEST}) {
        if (stateWord & bit)
            states.push_back(state);
        else if (state == CPS_CODE_ACTIF)
            states.push_back(CPS_CODE_INACTIF);
        bit <<= 1;
    }
    return states;
}

std::optional<CardType> CardCpsInfo::getTypeCarte(std::string_view code) {
    static constexpr std::pair<std::string_view, CardType> TYPES[] = {
        {"00", CardType::CPS}, {"01", CardType::CPE}, {"02", CardType::CPF}, {"03", CardType::CDE}};
    for (const auto& [known, type] : TYPES) {
        if (code == known)
            return type;
    }
    return std::nullopt;
}

} // namespace vitale::model
