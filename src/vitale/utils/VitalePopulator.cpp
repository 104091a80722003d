/*
 * Walks a card record recursively and fills its labels from a dictionary. For each marked member,
 * an overload of codeToLookUp builds the code from the record that holds it, and lookUp_ gives the
 * label. Records in a list pass their index on as the position; anything else passes 0.
 */
#include "vitale/utils/VitalePopulator.h"

namespace vitale::utils {
namespace {

using model::Dictionnaire;
using model::data::TAsnAMO;
using model::data::TAsnPeriode;
using support::Text;

constexpr std::string_view LABEL_SUFFIX = "Libelle";

/// The value of the member that the label translates; nothing when it is empty.
template <class R>
Text codeMember(const R& record, std::string_view labelName) {
    // codeGestionLibelle becomes codeGestion, the name of the member to read. The label's name
    // must therefore end with the suffix.
    labelName.remove_suffix(LABEL_SUFFIX.size());
    Text code;
    support::forEachField<R>([&]<class F>(const F& field) {
        if constexpr (std::same_as<typename F::Type, Text>) {
            if (field.name == labelName && field.read(record) != "")
                code = field.read(record);
        }
    });
    return code;
}

// codeToLookUp gives nothing where the dictionary is not to be asked.

template <class R>
Text codeToLookUp(const R& record, std::string_view labelName, Text&) {
    return codeMember(record, labelName);
}

Text codeToLookUp(const TAsnPeriode& period, std::string_view, Text&) {
    // Both dates make one code. A period without dates gives the empty code, not nothing, so it is
    // looked up too.
    return period.debut.value_or("") + period.fin.value_or("");
}

Text codeToLookUp(const TAsnAMO& amo, std::string_view labelName, Text& label) {
    const Text code = codeMember(amo, labelName);
    // Checked before the scheme is parsed, so that a missing centre code does not throw.
    if (!code)
        return std::nullopt;

    const std::string regime = amo.codeRegime.value_or("");
    // The label is recognised by its address, so the caller must pass the record's own member, not
    // a copy.
    if (&label == &amo.caisseLibelle || &label == &amo.codeCaisseLibelle)
        return regime + *code;
    // Code 9 is looked up as 09; code 10 goes on unchanged.
    if (&label == &amo.codeGestionLibelle && support::decodeUtf8(*code).size() == 1)
        return '0' + *code;
    if (&label != &amo.centreCarteLibelle && &label != &amo.codeCentreLibelle)
        return code;

    const auto scheme = support::parseInteger<std::int32_t>(regime);
    if (!scheme)
        throw support::Error("Le code régime de la carte n'est pas un nombre");
    // Written straight into the record: the nothing returned below keeps the caller from
    // overwriting it.
    if (scheme == 3)
        label = "OC";
    // The dictionary has no centres for the schemes 2 to 4.
    if (scheme >= 2 && scheme <= 4)
        return std::nullopt;
    return regime + amo.getCaisse().value_or("") + *code;
}

} // namespace

template <class T>
void VitalePopulator::populateObject(T& value, [[maybe_unused]] std::int32_t position) const {
    if constexpr (support::isA<T, std::optional>) {
        if (value)
            populateObject(*value, 0);
    } else if constexpr (support::isA<T, std::vector>) {
        std::int32_t index = 0;
        for (auto& item : value)
            populateObject(item, index++);
    } else if constexpr (support::Record<T>) {
        support::forEachField<T>([&]<class F>(const F& field) {
            auto& member = value.*field.member;
            if constexpr (!F::template has<Dictionnaire>)
                populateObject(member, 0);
            else if (const Text code = codeToLookUp(value, field.name, member))
                member = lookUp_(std::get<Dictionnaire>(field.attributes).table, *code, position);
        });
    }
}

void VitalePopulator::populate(model::CardVitaleInfo& card) const {
    populateObject(card, 0);
}

void VitalePopulator::populate(model::CardCpsInfo& card) const {
    populateObject(card, 0);
}

} // namespace vitale::utils
