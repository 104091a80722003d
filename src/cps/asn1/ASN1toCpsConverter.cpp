/*
 * Builds the card record from the decoded objects, found by label and then by field number.
 * Identity, names, languages and professional data come from objects that must be there, or
 * convert() throws; billing is optional. The billing situations are gathered first, in a map keyed
 * by their logical link, because each activity then looks up its own there.
 */
#include "cps/asn1/ASN1toCpsConverter.h"

#include "support/Error.h"
#include "support/Log.h"

namespace cps {
namespace {

using CardObjects = ASN1toCpsConverter::CardObjects;
using FieldMap = ASN1Decoder::FieldMap;
using BillingSituations = std::map<support::Text, CpsCardInfo::CpsSitFacturationPs>;

const support::Logger logger{"fr.dizirizadev.cps.asn1.ASN1toCpsConverter"};

constexpr std::uint8_t FIRST_NAME_SEPARATOR = 0xFF;
// Lets the functions below use the public member under a short name, next to getChars and getDeci.
constexpr auto getHex = ASN1toCpsConverter::getHex;

// A missing number gives a shared empty entry, whose accessors return nothing, so callers need no
// test of their own. The reference otherwise points into `fields`, which must outlive it.
const ASN1Decoder::ASN1Entry& entryOf(const FieldMap& fields, std::int32_t number) {
    static const ASN1Decoder::ASN1Entry missing;
    const auto found = fields.find(number);
    return found == fields.end() ? missing : found->second;
}

support::Text getChars(const FieldMap& fields, std::int32_t number) {
    return entryOf(fields, number).getChars();
}

// Unlike getHex and getChars, this throws for a field that is there but empty or too large, and
// the whole conversion then fails.
support::Text getDeci(const FieldMap& fields, std::int32_t number) {
    return entryOf(fields, number).getDeci();
}

// For the fields whose bytes are cut up here. A composite field has no bytes, so it counts as
// absent too.
const support::Bytes& requiredBytes(const FieldMap& fields, std::int32_t number, CpsObjectNames object) {
    const auto& bytes = entryOf(fields, number).bytes;
    if (!bytes)
        throw support::Error(fmt::format("Donnée CPx illisible : champ {} de {} absent", number, name(object)));
    return *bytes;
}

const FieldMap& requiredObject(const CardObjects& objects, CpsObjectNames object) {
    const auto found = objects.find(name(object));
    if (found == objects.end())
        throw support::Error("Donnée CPx illisible : " + name(object) + " absent");
    return found->second;
}

// The object must exist, but each of its fields may be missing and then leaves an absent text.
CpsCardInfo::CpsIdCard idCardOf(const CardObjects& objects) {
    const FieldMap& fields = requiredObject(objects, CpsCardInfo::CpsIdCard::OBJECT_NAME);
    return {.idEmet = getHex(fields, 0),
            .idCarteLog = getHex(fields, 1),
            .categorieCarte = getHex(fields, 2),
            .dateDebutVal = getHex(fields, 3),
            .dateFinVal = getHex(fields, 4)};
}

CpsCardInfo::CpsNamePs namePsOf(const CardObjects& objects) {
    constexpr CpsObjectNames object = CpsCardInfo::CpsNamePs::OBJECT_NAME;
    const FieldMap& fields = requiredObject(objects, object);
    CpsCardInfo::CpsNamePs names{.codeCivilite = getDeci(fields, 0),
                                 .nomPatronymique = getChars(fields, 1),
                                 .nomMarital = getChars(fields, 2),
                                 .prenomUsuel = getChars(fields, 4)};
    // The raw bytes are split before they become text: 0xFF is not printable, so
    // bytesToCharsString() would drop it and join the names. 41 FF 42 gives "A" and "B".
    for (const support::Bytes& run : ASN1Decoder::split(requiredBytes(fields, 3, object), FIRST_NAME_SEPARATOR))
        names.prenoms.push_back(ASN1Decoder::bytesToCharsString(run));
    return names;
}

CpsCardInfo::CpsLangPs langPsOf(const CardObjects& objects) {
    constexpr CpsObjectNames object = CpsCardInfo::CpsLangPs::OBJECT_NAME;
    const std::string text = ASN1Decoder::bytesToCharsString(requiredBytes(requiredObject(objects, object), 0, object));
    CpsCardInfo::CpsLangPs languages;
    // Each code takes two characters, counted once the unprintable bytes are gone: "FREN" gives
    // "FR" and "EN". A blank pair is skipped, and an odd last character makes a code by itself.
    for (std::size_t at = 0; at < text.size(); at += 2) {
        if (const std::string_view code = support::trim(std::string_view(text).substr(at, 2)); !code.empty())
            languages.codesLangues.emplace_back(code);
    }
    return languages;
}

CpsCardInfo::CpsInfoPs infoPsOf(const CardObjects& objects) {
    const FieldMap& fields = requiredObject(objects, CpsCardInfo::CpsInfoPs::OBJECT_NAME);
    return {.typeCartePs = getDeci(fields, 0),
            .idNatPs = getChars(fields, 1),
            .codeProfessionPs = getDeci(fields, 2),
            .codeProfessionPf = getDeci(fields, 3),
            .nomExerc = getChars(fields, 4),
            .specOrdRpps = getChars(fields, 5)};
}

BillingSituations billingSituationsOf(const CardObjects& objects) {
    const auto object = objects.find(name(CpsObjectNames::CPS_SIT_FACT));
    // Not an error: the activities are still read, only without billing data.
    if (object == objects.end()) {
        logger.warn("Impossible de récupérer les informations de facturation\u00A0: {}", "null");
        return {};
    }
    BillingSituations situations;
    for (const auto& [number, field] : object->second) {
        // A situation is a composite field; one that has bytes alone is passed over.
        if (field.sons.empty())
            continue;
        // The decoder keeps one son for each tag, so nothing is lost in this map, which gives the
        // sons the lookup by number that the objects have.
        const FieldMap sons(field.sons.begin(), field.sons.end());
        const support::Text link = getHex(sons, 0);
        // A later situation with the same link replaces the earlier one.
        situations[link] = {.lienLogiqueSitPS = link,
                            .idFacturation = getHex(sons, 1),
                            .infosConventionnelles = getHex(sons, 2),
                            .agrements = getHex(sons, 3),
                            .autorisationSignature = getHex(sons, 4)};
    }
    return situations;
}

CpsCardInfo::CpsActivityPs activityOf(const FieldMap& fields, const BillingSituations& situations) {
    CpsCardInfo::CpsActivityPs activity{.modeExerc = getHex(fields, 0),
                                        .statutExerc = getHex(fields, 1),
                                        .tablPharm = getChars(fields, 2),
                                        .noLogSit = getHex(fields, 3),
                                        .structRaisSoc = getChars(fields, 4),
                                        .structIdNat = getChars(fields, 5),
                                        .structSecActRpps = getChars(fields, 6)};
    // The link is compared as hexadecimal text, so its length counts: "01" matches "01" but not
    // "0001". An activity without a match keeps its `facturationInfo` unset.
    if (const auto situation = situations.find(activity.noLogSit); situation != situations.end())
        activity.facturationInfo = situation->second;
    return activity;
}

} // namespace

CpsCardInfo ASN1toCpsConverter::convert(const CardObjects& objects) {
    // The members are initialised in this order, so when several objects are missing the error
    // names the first of them.
    CpsCardInfo info{.idCard = idCardOf(objects),
                     .namePs = namePsOf(objects),
                     .langPs = langPsOf(objects),
                     .infoPs = infoPsOf(objects)};

    const BillingSituations situations = billingSituationsOf(objects);
    for (int number = 1; number <= MAX_ACTIVITIES; ++number) {
        const auto activity = objects.find(name(CpsObjectNames::CPS_ACTIVITY_XY_PS, number));
        // Numbering is taken to have no gap: if activities 1 and 3 are there without 2, only the
        // first is kept. A card without activity 1 gives an empty list.
        if (activity == objects.end())
            break;
        info.activitiesPs.push_back(activityOf(activity->second, situations));
    }
    return info;
}

support::Text ASN1toCpsConverter::getHex(const FieldMap& fields, std::int32_t number) {
    return entryOf(fields, number).getHex();
}

} // namespace cps
