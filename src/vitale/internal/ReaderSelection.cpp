#include "vitale/internal/ReaderSelection.h"

#include "vitale/VitaleException.h"
#include "vitale/internal/ApiLecIni.h"
#include "vitale/internal/ReturnCodes.h"

#include <set>

namespace vitale::internal {
namespace {

using model::CardReaderInfo;
using model::CardType;
using enum model::ReaderType;
using Readers = std::vector<CardReaderInfo>;

template <class Predicate>
const CardReaderInfo* firstWhere(const Readers& readers, Predicate matches) {
    const auto found = std::find_if(readers.begin(), readers.end(),
                                    [&](const CardReaderInfo& reader) { return matches(reader.readerType); });
    return found == readers.end() ? nullptr : &*found;
}

const CardReaderInfo* firstWith(const Readers& readers, model::ReaderType card) {
    return firstWhere(readers, [card](auto type) { return type == card; });
}

const CardReaderInfo* firstWithout(const Readers& readers, model::ReaderType card) {
    return firstWhere(readers, [card](auto type) { return type != card; });
}

std::string resourceName(const Readers& readers, model::ReaderType card) {
    const CardReaderInfo* reader = readers.size() == 1 ? &readers.front() : firstWith(readers, card);
    if (!reader)
        reader = firstWhere(readers, [](auto type) { return type == AUTRE || type == PAS_DE_CARTE; });
    return reader ? reader->resource : "";
}

} // namespace

void ReaderSelection::refresh(model::Acknowledge& ack) {
    Readers readers = library_.listReaders();
    const bool same = isSameLecteurs(readers);
    listeLecteur_ = std::move(readers);
    if (!same)
        updateInitConfig();
    ack.cardReaders = listeLecteur_;
    dialogs_.setReaders(listeLecteur_);
}

bool ReaderSelection::isSameLecteurs(const Readers& readers) const {
    // The cards of a single reader come and go as part of every read.
    const auto keyOf = [single = readers.size() == 1](const CardReaderInfo& reader) {
        return single ? reader.resource : reader.resource + '_' + support::toString(reader.readerType);
    };
    std::set<std::string> known;
    for (const CardReaderInfo& reader : listeLecteur_)
        known.insert(keyOf(reader));
    return known.size() == readers.size() && std::all_of(readers.begin(), readers.end(), [&](const auto& reader) {
               return known.contains(keyOf(reader));
           });
}

void ReaderSelection::updateInitConfig() {
    sessions_.closeCpsSession();
    sessions_.closeVitaleSession();
    // Also without a session: a chosen reader may be the one that was unplugged.
    sessions_.lecteurVitale.reset();
    sessions_.lecteurCps.reset();
    const ApiLecIni settings{.flipFlop = isFlipFlop(),
                             .vitaleReader = resourceName(listeLecteur_, TYPE_VITALE),
                             .cpsReader = resourceName(listeLecteur_, TYPE_CPS)};
    settings.writeTo(library_.modulePath);
}

void ReaderSelection::initLecteurs(model::Acknowledge& ack, bool withoutCps) {
    if (sessions_.lecteurVitale && (sessions_.lecteurCps || withoutCps))
        return;

    Choice choice = choose();
    while (!choice.vitale || !choice.cps) {
        if (!askForCards(choice, withoutCps))
            throw VitaleException("Impossible de détecter les lecteurs", model::CodeErreur::ERR_CARTE_ABSENTE);
        refresh(ack);
        choice = choose();
    }
    std::int32_t detail = 0;
    handleCodeRetour(library_.api.call(IApiLec::Lec_InitLecteurs, library_.folder(),
                                       LibraryBytes{choice.vitale->resource}, LibraryBytes{choice.cps->resource},
                                       detail),
                     ack);
    sessions_.lecteurVitale = choice.vitale->resource;
    sessions_.lecteurCps = choice.cps->resource;
}

ReaderSelection::Choice ReaderSelection::choose() const {
    if (isFlipFlop())
        return {&listeLecteur_.front(), &listeLecteur_.front()};
    Choice choice{firstWith(listeLecteur_, TYPE_VITALE), firstWith(listeLecteur_, TYPE_CPS)};
    if (!choice.vitale && choice.cps)
        choice.vitale = firstWithout(listeLecteur_, TYPE_CPS);
    if (choice.vitale && !choice.cps)
        choice.cps = firstWithout(listeLecteur_, TYPE_VITALE);
    return choice;
}

bool ReaderSelection::askForCards(const Choice& choice, bool withoutCps) {
    if (withoutCps && !choice.vitale) {
        return dialogs_.waitUserAction(
            "Veuillez introduite une carte vitale \nafin de détecter automatiquement le lecteur utilisé",
            CardType::VITALE);
    }
    const std::string missing = choice.vitale ? "une carte CPS"
                                : choice.cps  ? "une carte vitale"
                                              : "une carte vitale et une carte CPS";
    return dialogs_.waitUserAction("Veuillez introduite " + missing +
                                       " \nafin de détecter automatiquement les lecteurs utilisés",
                                   choice.vitale ? CardType::CPS : CardType::VITALE);
}

} // namespace vitale::internal
