#include "vitale/internal/CardSessions.h"

#include "support/Log.h"
#include "vitale/internal/ReturnCodes.h"

#include <random>

namespace vitale::internal {
namespace {

const support::Logger logger{"fr.dizirizadev.vitale.internal.CardSessions"};

std::string drawApplicationName() {
    std::random_device random;
    return fmt::format("Vitale {:06}", std::uniform_int_distribution(0, 999'999)(random));
}

} // namespace

CardSessions::CardSessions(const ReaderLibrary& library) : library_(library), appliAppelante_(drawApplicationName()) {}

CardSessions::~CardSessions() {
    try {
        release();
    } catch (const std::exception& failure) {
        logger.warn("{}", support::describe(failure));
    }
}

bool CardSessions::openCpsSession(model::Acknowledge& ack) {
    logger.debug("openCpsSession()");
    if (sessionCpsId_ != 0)
        return false;
    closeVitaleSession();
    cardCps.reset();
    std::int32_t detail = 0;
    handleCodeRetour(library_.api.Lec_OuvertureSessionCPS(library_.modulePath, appliAppelante_, sessionCpsId_, detail),
                     ack);
    return true;
}

void CardSessions::openVitaleSession(model::Acknowledge& ack, bool flipFlop) {
    logger.debug("openVitaleSession()");
    if (sessionVitaleId_ != 0)
        return;
    std::int32_t detail = 0;
    const std::int32_t code =
        library_.api.Lec_OuvertureSessionVitale(library_.modulePath, appliAppelante_, sessionVitaleId_, detail);
    // A single reader has a single session, which then serves both cards.
    if (flipFlop && code == model::CodeErreur::ERR_SESSION_OUVERTE.code)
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

void CardSessions::release() {
    end(sessionCpsId_, &IApiLec::Lec_FermetureSessionCPS);
    end(sessionVitaleId_, &IApiLec::Lec_FermetureSessionVitale);
}

bool CardSessions::end(std::int32_t& id, Close close) {
    if (id == 0)
        return false;
    std::int32_t detail = 0;
    (library_.api.*close)(std::exchange(id, 0), detail);
    return true;
}

} // namespace vitale::internal
