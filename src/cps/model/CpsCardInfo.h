#pragma once

#include "cps/CpsObjectNames.h"
#include "support/Record.h"

namespace cps {

/// What the card says of its holder. Personal data: it is logged at trace level only.
struct CpsCardInfo {
    struct CpsIdCard {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_ID_CARD;

        ORVALA_RECORD(CpsIdCard, "CpsCardInfo.CpsIdCard");
        ORVALA_FIELD(support::Text, idEmet);
        ORVALA_FIELD(support::Text, idCarteLog);
        ORVALA_FIELD(support::Text, categorieCarte);
        ORVALA_FIELD(support::Text, dateDebutVal);
        ORVALA_FIELD(support::Text, dateFinVal);
    };

    struct CpsNamePs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_NAME_PS;

        ORVALA_RECORD(CpsNamePs, "CpsCardInfo.CpsNamePs");
        ORVALA_FIELD(support::Text, codeCivilite);
        ORVALA_FIELD(support::Text, nomPatronymique);
        ORVALA_FIELD(support::Text, nomMarital);
        ORVALA_FIELD(std::vector<std::string>, prenoms);
        ORVALA_FIELD(support::Text, prenomUsuel);
    };

    struct CpsLangPs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_LANG_PS;

        ORVALA_RECORD(CpsLangPs, "CpsCardInfo.CpsLangPs");
        ORVALA_FIELD(std::vector<std::string>, codesLangues);
    };

    struct CpsInfoPs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_INFO_PS;

        ORVALA_RECORD(CpsInfoPs, "CpsCardInfo.CpsInfoPs");
        ORVALA_FIELD(support::Text, typeCartePs);
        ORVALA_FIELD(support::Text, idNatPs);
        ORVALA_FIELD(support::Text, codeProfessionPs);
        ORVALA_FIELD(support::Text, codeProfessionPf);
        ORVALA_FIELD(support::Text, nomExerc);
        ORVALA_FIELD(support::Text, specOrdRpps);
    };

    /// A billing situation.
    struct CpsSitFacturationPs {
        ORVALA_RECORD(CpsSitFacturationPs, "CpsCardInfo.CpsSitFacturationPs");
        ORVALA_FIELD(support::Text, lienLogiqueSitPS);
        ORVALA_FIELD(support::Text, idFacturation);
        ORVALA_FIELD(support::Text, infosConventionnelles);
        ORVALA_FIELD(support::Text, agrements);
        ORVALA_FIELD(support::Text, autorisationSignature);
    };

    /// A practice situation.
    struct CpsActivityPs {
        ORVALA_RECORD(CpsActivityPs, "CpsCardInfo.CpsActivityPs");
        ORVALA_FIELD(support::Text, modeExerc);
        ORVALA_FIELD(support::Text, statutExerc);
        ORVALA_FIELD(support::Text, tablPharm);
        ORVALA_FIELD(support::Text, noLogSit);
        ORVALA_FIELD(support::Text, structRaisSoc);
        ORVALA_FIELD(support::Text, structIdNat);
        ORVALA_FIELD(support::Text, structSecActRpps);
        /// The billing situation whose `lienLogiqueSitPS` is this activity's `noLogSit`.
        ORVALA_FIELD(std::optional<CpsSitFacturationPs>, facturationInfo);
    };

    ORVALA_RECORD(CpsCardInfo, "CpsCardInfo");
    ORVALA_FIELD(CpsIdCard, idCard);
    ORVALA_FIELD(CpsNamePs, namePs);
    ORVALA_FIELD(CpsLangPs, langPs);
    ORVALA_FIELD(CpsInfoPs, infoPs);
    ORVALA_FIELD(std::vector<CpsActivityPs>, activitiesPs);
    /// Index in `activitiesPs`, or -1 for none.
    ORVALA_FIELD(std::int32_t, selectedActivity);
};

} // namespace cps
