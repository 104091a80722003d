/*
 * Groups what is read from a card into nested records. Those that carry an OBJECT_NAME are each
 * tied to one named card object; the billing and practice situations have none. CpsCardInfo holds
 * one of each named record and a list of activities, each activity with its own billing situation
 * if it has one, and an index that tells which activity is in use.
 */
#pragma once

#include "cps/CpsObjectNames.h"
#include "support/Record.h"

namespace cps {

/// What the card says of its holder. Personal data: it is logged at trace level only.
struct CpsCardInfo {
    struct CpsIdCard {
        // A constant of the type, kept out of the field list, so it is not part of a record's
        // values.
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_ID_CARD;

        ORVALA_RECORD(CpsIdCard, "CpsCardInfo.CpsIdCard");
        ORVALA_FIELDS(
            (support::Text, idEmet),
            (support::Text, idCarteLog),
            (support::Text, categorieCarte),
            (support::Text, dateDebutVal),
            (support::Text, dateFinVal));
    };

    struct CpsNamePs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_NAME_PS;

        ORVALA_RECORD(CpsNamePs, "CpsCardInfo.CpsNamePs");
        // The first names are a list and the other fields optional texts: a missing text can be
        // told from an empty one, whereas missing first names can only show as an empty list.
        ORVALA_FIELDS(
            (support::Text, codeCivilite),
            (support::Text, nomPatronymique),
            (support::Text, nomMarital),
            (std::vector<std::string>, prenoms),
            (support::Text, prenomUsuel));
    };

    // A record of its own despite its single field, because the languages have their own card
    // object and so their own OBJECT_NAME.
    struct CpsLangPs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_LANG_PS;

        ORVALA_RECORD(CpsLangPs, "CpsCardInfo.CpsLangPs");
        ORVALA_FIELDS((std::vector<std::string>, codesLangues));
    };

    struct CpsInfoPs {
        static constexpr CpsObjectNames OBJECT_NAME = CpsObjectNames::CPS_INFO_PS;

        ORVALA_RECORD(CpsInfoPs, "CpsCardInfo.CpsInfoPs");
        ORVALA_FIELDS(
            (support::Text, typeCartePs),
            (support::Text, idNatPs),
            (support::Text, codeProfessionPs),
            (support::Text, codeProfessionPf),
            (support::Text, nomExerc),
            (support::Text, specOrdRpps));
    };

    /// A billing situation.
    struct CpsSitFacturationPs {
        // Declared before CpsActivityPs, which holds it by value in an optional and so needs the
        // complete type.
        ORVALA_RECORD(CpsSitFacturationPs, "CpsCardInfo.CpsSitFacturationPs");
        ORVALA_FIELDS(
            (support::Text, lienLogiqueSitPS),
            (support::Text, idFacturation),
            (support::Text, infosConventionnelles),
            (support::Text, agrements),
            (support::Text, autorisationSignature));
    };

    /// A practice situation.
    struct CpsActivityPs {
        // Owns its copy of the billing situation: a later change to the record it was copied from
        // does not reach it. An activity without one leaves `facturationInfo` empty.
        ORVALA_RECORD(CpsActivityPs, "CpsCardInfo.CpsActivityPs");
        ORVALA_FIELDS(
            (support::Text, modeExerc),
            (support::Text, statutExerc),
            (support::Text, tablPharm),
            (support::Text, noLogSit),
            (support::Text, structRaisSoc),
            (support::Text, structIdNat),
            (support::Text, structSecActRpps),
            /// The billing situation whose `lienLogiqueSitPS` is this activity's `noLogSit`.
            (std::optional<CpsSitFacturationPs>, facturationInfo));
    };

    ORVALA_RECORD(CpsCardInfo, "CpsCardInfo");
    // `selectedActivity` is a position, not an identifier: with three activities it may be 0, 1 or
    // 2, and reordering or removing entries of `activitiesPs` makes it mean another one.
    // PinProviderFrame::selectActivity follows the same convention, with -1 when the user gives
    // up.
    ORVALA_FIELDS(
        (CpsIdCard, idCard),
        (CpsNamePs, namePs),
        (CpsLangPs, langPs),
        (CpsInfoPs, infoPs),
        (std::vector<CpsActivityPs>, activitiesPs),
        /// Index in `activitiesPs`, or -1 for none.
        (std::int32_t, selectedActivity));
};

} // namespace cps
