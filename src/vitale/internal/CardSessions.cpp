/*
 * Keeps the ids of the CPS and Vitale sessions, where 0 means none, and opens or closes them
 * through begin and end. A session that could not be closed goes to `unclosed_`, and the next
 * begin tries it again before opening another.
 */
#include "vitale/internal/CardSessions.h"

#include "support/Attempt.h"
#include "support/Log.h"
#include "vitale/internal/ReturnCodes.h"

#include <random>

namespace vitale::internal {
namespace {

const support::Logger logger{"fr.dizirizadev.vitale.internal.CardSessions"};

// Padded to six digits: a draw of 42 gives "Vitale 000042".
std::string drawApplicationName() {
    std::random_device random;
    return fmt::format("Vitale {:06}", std::uniform_int_distribution(0, 999'999)(random));
}

} // namespace

CardSessions::CardSessions(const ReaderLibrary& library) : library_(library), appliAppelante_(drawApplicationName()) {}

CardSessions::~CardSessions() {
    support::attempt(logger, [this] { release(); }, {.level = support::LogLevel::Warn});
}

bool CardSessions::openCpsSession(model::Acknowledge& ack) {
    logger.debug("openCpsSession()");
    if (sessionCpsId_ != 0)
        return false;
    // A new CPS session also makes openVitaleSession open afresh, as its id is now 0.
    closeVitaleSession();
    cardCps.reset();
    handleCodeRetour(begin(sessionCpsId_, &IApiLec::Lec_OuvertureSessionCPS), ack);
    return true;
}

void CardSessions::openVitaleSession(model::Acknowledge& ack, bool flipFlop) {
    logger.debug("openVitaleSession()");
    if (sessionVitaleId_ != 0)
        return;
    const std::int32_t code = begin(sessionVitaleId_, &IApiLec::Lec_OuvertureSessionVitale);
    // A single reader has a single session, which then serves both cards.
    if (flipFlop && kindOf(code) == CodeKind::SESSION_OPEN)
        sessionVitaleId_ = sessionCpsId_;
    else
        handleCodeRetour(code, ack);
}

void CardSessions::closeCpsSession() {
    logger.debug("closeCpsSession()");
    if (end(sessionCpsId_, &IApiLec::Lec_FermetureSessionCPS)) {
        cardCps.reset();
        lecteurCps.reset();
    }
}

void CardSessions::closeVitaleSession() {
    logger.debug("closeVitaleSession()");
    if (end(sessionVitaleId_, &IApiLec::Lec_FermetureSessionVitale))
        lecteurVitale.reset();
}

// Leaves `cardCps` in place; openCpsSession drops it at the next opening.
void CardSessions::release() {
    end(sessionCpsId_, &IApiLec::Lec_FermetureSessionCPS);
    end(sessionVitaleId_, &IApiLec::Lec_FermetureSessionVitale);
}

std::int32_t CardSessions::begin(std::int32_t& id, Open open) {
    // A session left behind would make every opening answer "already open" until the agent restarts.
    for (auto [close, leftBehind] : std::exchange(unclosed_, {})) {
        // An id that equals a current one is dropped unclosed, as closing it would end the session
        // in use.
        if (leftBehind != sessionCpsId_ && leftBehind != sessionVitaleId_)
            end(leftBehind, close);
    }
    std::int32_t detail = 0;
    return library_.api.call(*open, library_.folder(), appliAppelante_, id, detail);
}

bool CardSessions::end(std::int32_t& id, Close close) {
    if (id == 0)
        return false;
    std::int32_t detail = 0;
    // Zeroed before the call, so the id is forgotten however the closing turns out.
    const std::int32_t closing = std::exchange(id, 0);
    const std::int32_t code = library_.api.call(*close, closing, detail);
    if (const CodeKind kind = kindOf(code); isFailure(kind) && kind != CodeKind::SESSION_LOST)
        unclosed_.emplace_back(close, closing);
    return true;
}

} // namespace vitale::internal
