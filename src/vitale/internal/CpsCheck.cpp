#include "vitale/internal/CpsCheck.h"

#include "vitale/PinRule.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/ReturnCodes.h"

#include <fmt/core.h>

namespace vitale::internal {
namespace {

using model::CardCpsInfo;
using model::CodeErreur;

constexpr std::int32_t PIN_TRIES = 3;
/// No credential: it only fills the PIN argument for a card that is already unlocked.
constexpr std::string_view PLACEHOLDER_PIN = "0000";

bool holds(const std::vector<CardCpsInfo::EtatCarte>& states, CardCpsInfo::EtatCarte state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool wantsPin(const std::vector<CardCpsInfo::EtatCarte>& states) {
    return holds(states, CardCpsInfo::EtatCarte::CPS_CODE_INACTIF);
}

struct PinAnswer {
    ByteArray finValidite{8};
    ByteArray identAppli{10};
    ByteArray typeCarte{2};
    ByteArray pcPresentPINCode{1};
    ByteArray categorie{2};
    std::int32_t code = 0;

    std::int32_t wrongPins() const {
        const auto count = support::parseInteger<std::int32_t>(pcPresentPINCode.getString());
        if (!count)
            throw support::Error("Le nombre de codes pin erronés de la carte CPS n'est pas un nombre");
        return *count;
    }
};

PinAnswer present(JNApiLec& api, std::int32_t session, const support::Secret& pin) {
    PinAnswer answer;
    std::int32_t detail = 0;
    answer.code = api.call(IApiLec::Lec_ControleCPS, session, pin, answer.finValidite, answer.identAppli,
                           answer.typeCarte, answer.pcPresentPINCode, answer.categorie, detail);
    return answer;
}

} // namespace

CardCpsInfo CpsCheck::run(model::Acknowledge& ack, const std::function<void()>& restart) {
    CardCpsInfo card = waitForCard(ack, restart);
    checkPin(ack, card);
    return card;
}

void CpsCheck::notice(std::int32_t code, std::int32_t state) {
    const CodeKind kind = kindOf(code);
    if (kind == CodeKind::CARD_MISSING || kind == CodeKind::CPS_CHANGED || code == CodeErreur::ERR_CARTE_ABSENTE.code ||
        (code == 0 && holds(CardCpsInfo::getEtats(state), CardCpsInfo::EtatCarte::CPS_ABSENTE)))
        pins_.cardLeft();
}

CardCpsInfo CpsCheck::waitForCard(model::Acknowledge& ack, const std::function<void()>& restart) {
    ByteArray civility(2);
    ByteArray name(27);
    std::int32_t state = 0;
    std::int32_t detail = 0;
    const auto introduce = [&] {
        const std::int16_t code = api_.call(IApiLec::Lec_IntroductionMstCPS, sessions_.cpsId(), IApiLec::TEMP_ATTENTE,
                                            civility, name, state, detail);
        notice(code, state);
        return code;
    };
    const auto retryIfCpsInactive = [&](std::int16_t code) {
        return wantsPin(CardCpsInfo::getEtats(state)) ? introduce() : code;
    };

    awaitCard(
        model::CardType::CPS, pins_.getWrapped(), ack, [&] { return retryIfCpsInactive(introduce()); }, restart);
    return {.codeCivilite = civility.getString(),
            .nomPatronymique = name.getString(),
            .etatsCarte = CardCpsInfo::getEtats(state)};
}

void CpsCheck::checkPin(model::Acknowledge& ack, CardCpsInfo& card) {
    const Holder holder{*card.codeCivilite, *card.nomPatronymique};
    support::Text message;
    if (const auto known = codesFaux_.find(holder); known != codesFaux_.end())
        message = fmt::format("Il vous reste {} essai(s)", known->second);

    for (;;) {
        const bool placeholder = !wantsPin(*card.etatsCarte) && !placeholderRefused_.contains(holder);
        const support::Secret pin = placeholder ? support::Secret(PLACEHOLDER_PIN) : askPin(message, holder);
        const PinAnswer answer = present(api_, sessions_.cpsId(), pin);
        notice(answer.code);

        const CodeKind kind = kindOf(answer.code);
        if (kind != CodeKind::WRONG_PIN) {
            codesFaux_.erase(holder);
            if (kind == CodeKind::CARD_BLOCKED)
                pins_.forgetPin();
            handleCodeRetour(answer.code, ack);
            // Only 0 says that the PIN was accepted.
            if (answer.code != 0)
                throw VitaleException(answer.code);
            if (!placeholder)
                pins_.accepted(holder, sessions_.lecteurCps.value_or(""));
            card.finValidite = answer.finValidite.getString();
            card.typeCarte = CardCpsInfo::getTypeCarte(answer.typeCarte.getString());
            card.nbCodeIncorrect = answer.wrongPins();
            return;
        }

        if (placeholder)
            placeholderRefused_.insert(holder);
        else
            pins_.forgetPin();
        const std::int32_t triesLeft = PIN_TRIES - answer.wrongPins();
        codesFaux_[holder] = triesLeft;
        message = fmt::format("Code pin invalide, il vous reste {} essai(s)", triesLeft);
        if (pins_.isSilent())
            throw VitaleException(*message, CodeErreur::ERR_PINCODE_INACTIF);
    }
}

support::Secret CpsCheck::askPin(const support::Text& message, const Holder& holder) {
    std::optional<support::Secret> pin = pins_.getPin(message, holder);
    // Whatever the provider: a PIN outside the rule would use up a try.
    if (const auto refusal = pinRefusal(pin ? pin->reveal() : ""))
        throw VitaleException(*refusal, CodeErreur::ERR_PINCODE_INACTIF);
    return std::move(*pin);
}

} // namespace vitale::internal
