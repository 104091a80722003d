#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"

#include "agent/OrxAgentConstants.h"
#include "agent/OrxAgentException.h"
#include "support/Attempt.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/Questions.h"
#include "support/Secret.h"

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

/// What a job waiting for its turn holds beside its texts: the job, its closure and the frame's own objects.
constexpr std::size_t FRAME_COST = 256;
/// What the allocator keeps of its own beside each block.
constexpr std::size_t BLOCK_OVERHEAD = 16;

/// The block of a text too long to be kept within the object.
std::size_t heldBy(const std::string& text) {
    static const std::size_t inPlace = std::string().capacity();
    return text.capacity() > inPlace ? text.capacity() + 1 + BLOCK_OVERHEAD : 0;
}

/// In memory, not in bytes of the frame: an empty header costs as much as a short one.
std::size_t costOf(const stomp::StompFrame& frame) {
    std::size_t cost = FRAME_COST + heldBy(frame.command) + heldBy(frame.body) +
                       frame.headers.capacity() * sizeof(support::TextMap::value_type) + BLOCK_OVERHEAD;
    for (const auto& [name, value] : frame.headers)
        cost += heldBy(name) + heldBy(value);
    return cost;
}

/// Keeps of a frame's headers those that running it reads, the first of each, so that headers the agent has no use
/// for cost nothing while it waits.
void keepUsedHeaders(stomp::StompFrame& frame) {
    support::TextMap used;
    for (const char* name : {"destination", "content-type"}) {
        if (support::Text value = frame.header(name))
            used.emplace_back(name, std::move(*value));
    }
    used.shrink_to_fit();
    frame.headers.swap(used);
}

/// A body may hold a PIN: wiped wherever its command ends, run or dropped.
struct WipedFrame {
    explicit WipedFrame(stomp::StompFrame taken) : frame(std::move(taken)) {}
    WipedFrame(const WipedFrame&) = delete;
    ~WipedFrame() { support::wipe(frame.body.data(), frame.body.size()); }

    stomp::StompFrame frame;
};

template <class Facade>
bool tryToClose(Facade& facade) {
    return support::attempt(
        logger, [&] { facade.close(); },
        {.level = support::LogLevel::Warn, .heading = "not able to close session :", .inFull = false});
}

} // namespace

/// What the command thread sends: replies to the session that the command came from, by the link's thread.
class OrxAgentStompSessionHandler::QueuedReplies final : public stomp::StompSession {
public:
    QueuedReplies(OrxAgentStompSessionHandler& handler, std::uint64_t session) : handler_(handler), session_(session) {}

    void subscribe(const std::string&) override { throw std::logic_error("A command subscribes to nothing"); }
    void sendJson(const std::string& destination, std::string json) override {
        handler_.replies_.post(
            [&handler = handler_, session = session_, destination, json = std::move(json)]() mutable {
                handler.deliver(session, destination, std::move(json));
            });
    }
    void drop(const std::string&) override { throw std::logic_error("A command ends no link"); }

private:
    OrxAgentStompSessionHandler& handler_;
    const std::uint64_t session_;
};

OrxAgentStompSessionHandler::OrxAgentStompSessionHandler(cps::CpsFacade& cps, vitale::VitaleFacade& vitale,
                                                         std::string sessionId, std::function<void()> scheduleReconnect,
                                                         stomp::CommandThread& commands, Bounds bounds)
    : cps_(cps), vitale_(vitale), sessionId_(std::move(sessionId)), scheduleReconnect_(std::move(scheduleReconnect)),
      commands_(commands),
      bounds_(bounds), ownDestinations_{path({"messages", CPS, sessionId_}), path({"messages", VITALE, sessionId_}),
                                        path({"topic", CPS, sessionId_}), path({"topic", VITALE, sessionId_})} {}

void OrxAgentStompSessionHandler::afterConnected(stomp::StompSession& session) {
    session_ = &session;
    lastRefusal_.reset();
    ++sessionNumber_;
    connected_ = true;
    logger.debug("after connected, sessionId : {}", sessionId_);
    session.subscribe(path({"topic", CPS, sessionId_}));
    session.subscribe(path({"topic", VITALE, sessionId_}));
    session.sendJson(path({"messages", "openSession"}),
                     support::writeJson(support::toJson(OrxAgentRequest{.agentSessionId = sessionId_})));
}

void OrxAgentStompSessionHandler::handleMessage(stomp::StompSession& session, stomp::StompFrame frame) {
    auto waiting = std::make_shared<WipedFrame>(std::move(frame));
    keepUsedHeaders(waiting->frame);
    const std::size_t cost = costOf(waiting->frame);
    if (!waitForRoom(session, cost))
        return;
    lastRefusal_.reset();
    const std::size_t posted = replies_.posted();
    const bool alone = commands_.post(cost, [this, waiting, number = sessionNumber_] {
        const bool large = waiting->frame.body.size() >= stomp::LARGE_FRAME;
        const support::QuestionSession asking(number);
        QueuedReplies replies(*this, number);
        runMessage(replies, waiting->frame);
        if (large) {
            support::wipe(waiting->frame.body.data(), waiting->frame.body.size());
            std::string().swap(waiting->frame.body);
            stomp::releaseFreedMemory();
        }
    });
    // A short command is answered before the link's thread would have slept.
    if (alone)
        replies_.runAfterLooking(
            [&] { stomp::CommandThread::awaitAwake([&] { return replies_.posted() != posted; }); });
}

void OrxAgentStompSessionHandler::handleRefusedFrame(stomp::StompSession& session, const stomp::StompFrame& head,
                                                     const std::string& reason, bool linkEnds) {
    const support::Text destination = head.header("destination");
    // Anywhere else, a backend could make the agent write where it chose.
    if (!destination || !isOwnDestination(*destination))
        return;
    if (linkEnds) {
        // Posted on the link's thread, it leaves at once, behind the replies that are ready; those of the commands that
        // have not ended would come after it, on a link that is about to end, and are not sent.
        QueuedReplies replies(*this, sessionNumber_);
        handleException(replies, destination, OrxAgentException("Frame refused: " + reason));
        return;
    }
    // A run of them waiting behind a command is answered once: else a backend could fill the memory with them.
    if (lastRefusal_ && lastRefusal_->destination == *destination && lastRefusal_->reason == reason) {
        const support::MutexLock lock(lastRefusal_->mutex);
        if (!lastRefusal_->taken) {
            ++lastRefusal_->count;
            return;
        }
    }
    auto refusal = std::make_shared<Refusal>(*destination, reason);
    const std::size_t cost = FRAME_COST + heldBy(refusal->destination) + heldBy(refusal->reason);
    if (!waitForRoom(session, cost))
        return;
    lastRefusal_ = refusal;
    // Behind the replies to the commands before it.
    commands_.post(cost, [this, refusal, number = sessionNumber_] {
        std::size_t count = 0;
        {
            const support::MutexLock lock(refusal->mutex);
            refusal->taken = true;
            count = refusal->count;
        }
        QueuedReplies replies(*this, number);
        handleException(replies, refusal->destination,
                        OrxAgentException("Frame refused: " + refusal->reason +
                                          (count > 1 ? fmt::format(" ({} frames)", count) : "")));
    });
}

bool OrxAgentStompSessionHandler::waitForRoom(stomp::StompSession& session, std::size_t cost) {
    // Reading on while the commands fall behind would take memory without end. Qt's WebSocket reads pings and frames
    // alike, or neither: waiting is the one way to hold the backend back.
    if (commands_.waitForRoom(cost, bounds_.waitingCommands, bounds_.roomWait))
        return true;
    // The replies that are ready leave before the link ends, as they would have.
    replies_.runWaiting();
    session.drop(fmt::format("The backend sends commands faster than they run: more than {} bytes of them wait",
                             bounds_.waitingCommands));
    return false;
}

void OrxAgentStompSessionHandler::deliver(std::uint64_t session, const std::string& destination, std::string json) {
    if (session == sessionNumber_ && session_)
        session_->sendJson(destination, std::move(json));
    else
        logger.debug("A reply is dropped: its link has ended");
}

bool OrxAgentStompSessionHandler::isOwnDestination(const std::string& destination) const {
    return std::ranges::find(ownDestinations_, destination) != ownDestinations_.end();
}

void OrxAgentStompSessionHandler::reply(stomp::StompSession& session, const std::string& destination,
                                        const OrxAgentResponse& response) const {
    if (!isOwnDestination(destination)) {
        logger.warn("A reply is not sent: its destination is not one of this agent's");
        return;
    }
    session.sendJson(destination, support::writeJson(support::toJson(response)));
}

void OrxAgentStompSessionHandler::runMessage(stomp::StompSession& session, stomp::StompFrame& frame) {
    const support::Text destination = frame.header("destination");
    try {
        // A card command whose reply would go nowhere is not run.
        if (!replyDestination(destination))
            throw OrxAgentException("The destination " + orNull(destination) + " names neither " + std::string(CPS) +
                                    " nor " + std::string(VITALE) + ": the command is not run");
        const OrxAgentRequest request = readRequest(frame);
        // Read, it would only weigh on the command.
        support::wipe(frame.body.data(), frame.body.size());
        std::string().swap(frame.body);
        handleFrame(session, destination, request);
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
    reply(session, replyTo, response);
    logger.debug("Response : {} to {}", filledMember(response), replyTo);
    trace("Response :", response);
}

void OrxAgentStompSessionHandler::handleException(stomp::StompSession& session, const support::Text& destination,
                                                  const std::exception& failure) {
    // Frames that run nothing: a backend can send them without end.
    static const support::Repeats refused{"frames that ran nothing"};
    logger.info(refused, "handleException {} ",
                support::withinBound(orNull(support::messageOf(failure)), support::logging::OUTSIDE_TEXT_SHOWN));
    if (destination) {
        reply(session, *destination,
              OrxAgentResponse{.agentSessionId = sessionId_, .error = OrxAgentError::from(failure, sessionId_)});
    }
}

void OrxAgentStompSessionHandler::handleTransportError(TransportError kind, const std::string& message) {
    // The text may be a backend's (a handshake refused with its reason, an error frame). Bad frames can come without
    // end; a link fails once an attempt, and each attempt's cause is shown, up to ten in a row.
    static const support::Repeats badFrames{"frames that the link refused"};
    static const support::Repeats failures{"failures of the link", std::chrono::minutes(1),
                                           support::Repeats::Alike::WRITTEN};
    logger.error(kind == TransportError::BAD_FRAME ? badFrames : failures, "transport Error :{}",
                 support::withinBound(message, support::logging::OUTSIDE_TEXT_SHOWN));
    if (kind == TransportError::BAD_FRAME)
        return;
    if (kind == TransportError::CONNECTION_LOST) {
        connected_ = false;
        session_ = nullptr;
        // Nothing of the old link is run, nor answered on the next one.
        commands_.dropPending();
        cps_.getPinProvider().withdrawQuestions(sessionNumber_);
        vitale_.getDialogProvider().withdrawQuestions(sessionNumber_);
        // After the command that runs, which has the cards' locks, and before any command of the next link.
        commands_.post(0, [this] {
            tryToClose(cps_);
            tryToClose(vitale_);
        });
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
        // No PIN is refused by the facade's own rule, with its words.
        vitale_.setPin(request.pin.value_or(support::Secret()));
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
