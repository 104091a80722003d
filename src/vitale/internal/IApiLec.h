#pragma once

#include "support/Secret.h"
#include "vitale/internal/output/ByteArray.h"
#include "vitale/internal/structures/InfosLecteur.h"

namespace vitale::internal {

/// The functions of the reader library, taking UTF-8 texts and giving its return code. Reader names are the
/// exception: they go back to the library as the bytes it gave (CardReaderInfo::resource). A length or a count that
/// the library reports comes back clamped to its area. A library or a function that cannot be reached throws
/// VitaleException.
class IApiLec {
public:
    using ReaderTable = std::array<InfosLecteur, 4>;
    /// The wait for a card, in the library's own unit.
    static constexpr std::int32_t TEMP_ATTENTE = 1;

    virtual ~IApiLec() = default;

    virtual std::int16_t Lec_ListeLecteurs(std::string_view modulePath, ReaderTable& listeLecteurs,
                                           std::int32_t& iNbLecteurs, std::int32_t& iCodeCompl) = 0;
    virtual std::int16_t Lec_InitLecteurs(std::string_view modulePath, const support::Text& lecteurVitale,
                                          const support::Text& lecteurCps, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_OuvertureSessionCPS(std::string_view modulePath, const support::Text& appliAppelante,
                                                 std::int32_t& sessionCpsId, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_OuvertureSessionVitale(std::string_view modulePath, const support::Text& appliAppelante,
                                                    std::int32_t& sessionVitaleId, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_IntroductionMstCPS(std::int32_t sessionCpsId, std::int32_t tempAttente,
                                                ByteArray& baCodeCivilite, ByteArray& baNomPatronymique,
                                                std::int32_t& iEtatCarte, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_ControleCPS(std::int32_t sessionCpsId, const support::Secret& codePin,
                                         ByteArray& finValidite, ByteArray& identAppli, ByteArray& typeCarte,
                                         ByteArray& pcPresentPINCode, ByteArray& categorie,
                                         std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_IntroductionMstVitale(std::int32_t sessionVitaleId, std::int32_t tempAttente,
                                                   std::int32_t& psEtatCarte, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_LectureVitale(std::int32_t sessionVitaleId, std::int32_t sessionCpsId,
                                           ByteArray& baDonneesSortie, std::int32_t& iLgDonnee,
                                           std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_LectureVitaleDonneesIdentification(std::int32_t sessionVitaleId,
                                                                ByteArray& baDonneesSortie, std::int32_t& iLgDonnee,
                                                                std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_FermetureSessionCPS(std::int32_t sessionCpsId, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_FermetureSessionVitale(std::int32_t sessionVitaleId, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_InformationsAPI(std::string_view modulePath, std::int32_t& pusLgInformations,
                                             ByteArray& baDonneesSortie, std::int32_t& pusCodeErreur) = 0;
    virtual std::int16_t Lec_Dictionnaire(std::string_view modulePath, std::int32_t tableCode, std::string_view code,
                                          std::string_view periode, ByteArray& libelle, std::int32_t& libelleSize,
                                          std::int32_t& pusCodeErreur) = 0;
};

} // namespace vitale::internal
