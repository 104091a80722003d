#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"

#include "agent/OrxAgentConstants.h"
#include "agent/OrxAgentException.h"
#include "support/Attempt.h"
#include "support/Json.h"
#include "support/Log.h"

namespace agent {
namespace {

using OrxAgentConstants::path;
using support::orNull;

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompSessionHandler"};

bool isJson(std::string_view contentType) {
    const std::string type = support::toLower(support::trim(contentType.substr(0, contentType.find(';'))));
    return type == "application/json" || (type.starts_with("application/") && type.ends_with("+json"));
}

/// A frame without a body counts as a request without a command.
OrxAgentRequest readRequest(const stomp::StompFrame& frame) {
    if (frame.body.empty())
        return {};
    if (const support::Text type = frame.header("content-type"); type && !isJson(*type))
        throw OrxAgentException("Unsupported content type " + *type + ": expected application/json");
    return OrxAgentRequest::fromJson(frame.body);
}

template <support::Record Message>
void send(stomp::StompSession& session, const std::string& destination, const Message& message) {
    session.sendJson(destination, support::writeJson(support::toJson(message)));
}

/// Requests and replies hold health data, which only the trace level may show.
template <support::Record Message>
void trace(const std::string& heading, const Message& message) {
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("{} \n{}", heading,
                     support::writeIndentedJson(support::toJson(message, support::Absent::LEFT_OUT)));
}

std::string_view filledMember(const OrxAgentResponse& response) {
    std::string_view name;
    support::forEachField<OrxAgentResponse>([&](const auto& field) {
        if (field.read(response))
            name = field.name;
    });
    return name;
}

/// For the members whose absence the backend learns of as an error without a message.
template <class T>
const T& required(const std::optional<T>& value, support::Origin origin = support::Origin::here()) {
    if (!value)
        throw OrxAgentException(std::nullopt, origin);
    return *value;
}

template <class Facade>
bool tryToClose(Facade& facade) {
    return support::attempt(
        logger, [&] { facade.close(); },
        {.level = support::LogLevel::Warn, .heading = "not able to close session :", .inFull = false});
}

} // namespace

OrxAgentStompSessionHandler::OrxAgentStompSessionHandler(cps::CpsFacade& cps, vitale::VitaleFacade& vitale,
                                                         std::string sessionId, std::function<void()> scheduleReconnect)
    : cps_(cps), vitale_(vitale), sessionId_(std::move(sessionId)), scheduleReconnect_(std::move(scheduleReconnect)) {}

void OrxAgentStompSessionHandler::afterConnected(stomp::StompSession& session) {
    connected_ = true;
    logger.debug("after connected, sessionId : {}", sessionId_);
    session.subscribe(path({"topic", CPS, sessionId_}));
    session.subscribe(path({"topic", VITALE, sessionId_}));
    send(session, path({"messages", "openSession"}), OrxAgentRequest{.agentSessionId = sessionId_});
}

void OrxAgentStompSessionHandler::handleMessage(stomp::StompSession& session, const stomp::StompFrame& frame) {
    const support::Text destination = frame.header("destination");
    try {
        // A card command whose reply would go nowhere is not run.
        if (!replyDestination(destination))
            throw OrxAgentException("The destination " + orNull(destination) + " names neither " + std::string(CPS) +
                                    " nor " + std::string(VITALE) + ": the command is not run");
        handleFrame(session, destination, readRequest(frame));
    } catch (const std::exception& failure) {
        handleException(session, destination, failure);
    }
}

void OrxAgentStompSessionHandler::handleFrame(stomp::StompSession& session, const support::Text& destination,
                                              const OrxAgentRequest& request) {
    logger.debug("handleFrame {}, {}", orNull(destination), support::toString(request.command));
    trace("handleFrame " + orNull(destination) + ',', request);

    OrxAgentResponse response;
    try {
        response = _handleRequest(request);
    } catch (const std::exception& failure) {
        logger.error("{}", support::describe(failure));
        response.error = OrxAgentError::from(failure, sessionId_);
    }
    response.agentSessionId = sessionId_;

    const std::string replyTo = *replyDestination(destination);
    send(session, replyTo, response);
    logger.debug("Response : {} to {}", filledMember(response), replyTo);
    trace("Response :", response);
}

void OrxAgentStompSessionHandler::handleException(stomp::StompSession& session, const support::Text& destination,
                                                  const std::exception& failure) {
    logger.info("handleException {} ", orNull(support::messageOf(failure)));
    if (destination) {
        send(session, *destination,
             OrxAgentResponse{.agentSessionId = sessionId_, .error = OrxAgentError::from(failure, sessionId_)});
    }
}

void OrxAgentStompSessionHandler::handleTransportError(TransportError kind, const std::string& message) {
    logger.error("transport Error :{}", message);
    if (kind == TransportError::BAD_FRAME)
        return;
    if (kind == TransportError::CONNECTION_LOST) {
        connected_ = false;
        tryToClose(cps_);
        tryToClose(vitale_);
    }
    scheduleReconnect_();
}

OrxAgentResponse OrxAgentStompSessionHandler::_handleRequest(const OrxAgentRequest& request) {
    using enum OrxAgentRequest::Command;
    const bool selectBeneficiaire = request.selectBeneficiaire.value_or(false);

    switch (required(request.command)) {
    case CPS_CERTIFICATE:
        return {.stringValue = support::toBase64(required(cps_.getCertificate(request.alias)).getEncoded())};
    case CPS_CLOSE:
        cps_.close();
        return {.booleanValue = true};
    case CPS_IS_AVAILABLE:
        return {.booleanValue = cps_.isAvailable()};
    case CPS_IS_LOGGED:
        return {.booleanValue = cps_.isLogged()};
    case CPS_LOGIN:
        return login(request);
    case CPS_READ:
        return {.cpsCardInfo = cps_.readInfo(request.selectActivity.value_or(false))};
    case CPS_READERS:
        return {.cardReaderInfos = cps_.getAvailableReaders()};
    case CPS_SIGN:
        return sign(request);
    case CPS_SIGN_PDF:
        throw OrxAgentException("Erreur de la signature du fichier PDF.");
    case VITALE_CLOSE:
        return {.booleanValue = tryToClose(vitale_)};
    case VITALE_INFORMATIONS_API:
        return {.vitaleInformationsApi = vitale_.getInformationsAPI()};
    case VITALE_LOGIN:
        vitale_.setPin(required(request.pin));
        return {.booleanValue = true};
    case VITALE_READERS:
        return {.vitaleInfo = vitale_.getAvailableReaders()};
    case VITALE_READ:
        return {.vitaleInfo = vitale_.readVitale(selectBeneficiaire)};
    case VITALE_READ_DONNEES_IDENTIFICATIONS:
        return {.vitaleInfo = vitale_.readVitaleDonneesIdentification(selectBeneficiaire)};
    case VITALE_READ_WITHOUT_CPS:
        return {.vitaleInfo = vitale_.readVitaleWithoutCps(selectBeneficiaire)};
    }
    throw OrxAgentException(std::nullopt);
}

OrxAgentResponse OrxAgentStompSessionHandler::login(const OrxAgentRequest& request) {
    if (request.readerId)
        cps_.selectReader(request.readerId);
    if (!request.pin)
        throw OrxAgentException::BadRequest("Code pin de la carte non renseigné.");
    cps_.setPin(*request.pin);
    return {.booleanValue = true};
}

OrxAgentResponse OrxAgentStompSessionHandler::sign(const OrxAgentRequest& request) {
    if (!request.alias)
        throw OrxAgentException::BadRequest("Alias non renseigné.");
    if (!request.algorithm)
        throw OrxAgentException::BadRequest("Algorithme de signature non renseigné.");
    if (!request.content)
        return {};
    return {.byteArrayValue = cps_.sign(*request.alias, *request.content, *request.algorithm)};
}

support::Text OrxAgentStompSessionHandler::replyDestination(const support::Text& destination) const {
    for (const std::string_view side : {VITALE, CPS}) {
        if (destination && support::contains(*destination, side))
            return path({"messages", side, sessionId_});
    }
    return std::nullopt;
}

} // namespace agent
