#pragma once

#include "support/Record.h"
#include "vitale/model/CardType.h"
#include "vitale/model/Dictionnaire.h"

namespace vitale::model {

/// The CPS card as the reader library sees it during the CPS check.
struct CardCpsInfo {
    ORVALA_NESTED_ENUM(EtatCarte, CPS_ABSENTE, CPS_BLOQUEE, CPS_CODE_ACTIF, CPS_CODE_INACTIF, CPS_HORSVALIDITE,
                       CPS_IDENTINCORRECT, CPS_NONAUTORISEE, CPS_DETEST);

    ORVALA_RECORD(CardCpsInfo, "CardCpsInfo");
    ORVALA_FIELDS(
        (support::Text, codeCivilite),
        (support::Text, codeCiviliteLibelle, Dictionnaire{Dictionnaire::TABLE_CIVILITE}),
        (support::Text, nomPatronymique),
        (std::optional<std::vector<EtatCarte>>, etatsCarte),
        (std::optional<CardType>, typeCarte),
        (std::optional<std::int32_t>, nbCodeIncorrect),
        (support::Text, finValidite));

    /// The states that the library's state word holds; always one of CPS_CODE_ACTIF and CPS_CODE_INACTIF.
    static std::vector<EtatCarte> getEtats(std::int32_t stateWord);
    static std::optional<CardType> getTypeCarte(std::string_view code);
};

} // namespace vitale::model
