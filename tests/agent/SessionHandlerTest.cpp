#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"
#include "common/TestSupport.h"
#include "support/Json.h"
#include "support/Mutex.h"
#include "support/Questions.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <set>
#include <thread>

using namespace agent;
using namespace testing;
using support::Json;
using support::toString;
using TransportError = stomp::StompSessionHandler::TransportError;

namespace {

/// What the two facades were asked; they fail on request, which real cards cannot be made to do for every call.
struct Calls {
    std::vector<std::string> made;
    std::set<std::thread::id> threads;
    bool failing = false;
    /// How long each call takes.
    std::chrono::milliseconds duration{0};

    template <class Result = void>
    Result add(std::string call) {
        made.push_back(std::move(call));
        threads.insert(std::this_thread::get_id());
        std::this_thread::sleep_for(duration);
        if (failing)
            throw std::runtime_error("card failure");
        return Result();
    }
};

/// Plays the user's window: a question waits until it is answered or withdrawn, as Annuler would.
struct FakeWindow final : cps::PinProvider, vitale::DialogProvider {
    /// Else each question is answered at once.
    bool parking = false;

    /// Tells whether it was answered.
    bool ask() EXCLUDES(mutex_) {
        if (!parking)
            return true;
        const std::uint64_t session = support::questionSession();
        const support::MutexLock lock(mutex_);
        asking_ = true;
        askingFor_ = session;
        changed_.notifyAll();
        changed_.wait(mutex_, [&]() REQUIRES(mutex_) { return session != 0 && session <= withdrawnUpTo_; });
        asking_ = false;
        return false;
    }
    void waitForQuestion(std::uint64_t session = 1) EXCLUDES(mutex_) {
        const support::MutexLock lock(mutex_);
        changed_.wait(mutex_, [&]() REQUIRES(mutex_) { return asking_ && askingFor_ == session; });
    }
    bool asking() EXCLUDES(mutex_) {
        const support::MutexLock lock(mutex_);
        return asking_;
    }
    std::vector<std::uint64_t> withdrawals() EXCLUDES(mutex_) {
        const support::MutexLock lock(mutex_);
        return withdrawals_;
    }
    void withdrawQuestions(std::uint64_t session) override EXCLUDES(mutex_) {
        const support::MutexLock lock(mutex_);
        withdrawnUpTo_ = std::max(withdrawnUpTo_, session);
        withdrawals_.push_back(session);
        changed_.notifyAll();
    }

    std::optional<support::Secret> getPin() override { return std::nullopt; }
    void showError(std::optional<cps::Errors>, const support::Text&) override {}
    std::optional<support::Secret> getPin(const support::Text&) override { return std::nullopt; }
    std::optional<std::int32_t> selectBeneficiaire(const std::vector<vitale::model::data::TAsnBeneficiaire>&) override {
        return std::nullopt;
    }
    void setReaders(const std::vector<vitale::model::CardReaderInfo>&) override {}
    void showError(const std::string&, vitale::model::CardType) override {}
    bool waitUserAction(const std::string&, vitale::model::CardType) override { return ask(); }

private:
    support::Mutex mutex_;
    support::ConditionVariable changed_;
    bool asking_ GUARDED_BY(mutex_) = false;
    std::uint64_t askingFor_ GUARDED_BY(mutex_) = 0;
    std::uint64_t withdrawnUpTo_ GUARDED_BY(mutex_) = 0;
    std::vector<std::uint64_t> withdrawals_ GUARDED_BY(mutex_);
};

struct FakeCps final : cps::CpsFacade {
    Calls& calls;
    FakeWindow& window;
    FakeCps(Calls& shared, FakeWindow& prompts) : calls(shared), window(prompts) {}

    void close() override { calls.add("cps.close"); }
    bool isAvailable() override { return calls.add<bool>("isAvailable"); }
    bool isLogged() override { return calls.add<bool>("isLogged"); }
    void selectReader(std::optional<std::int64_t> id) override { calls.add("selectReader " + toString(id)); }
    void setPin(const support::Secret& pin) override { calls.add("cps.setPin " + std::string(pin.reveal())); }
    std::vector<cps::model::CardReaderInfo> getAvailableReaders() override {
        return calls.add<std::vector<cps::model::CardReaderInfo>>("cps.readers");
    }
    std::optional<cps::X509Certificate> getCertificate(std::optional<cps::IgcZuzerAlias> alias) override {
        return calls.add<std::optional<cps::X509Certificate>>("certificate " + toString(alias));
    }
    cps::CpsCardInfo readInfo(bool select) override {
        auto card = calls.add<cps::CpsCardInfo>("readInfo " + toString(select));
        card.namePs.nomPatronymique = "PRACTITIONER";
        return card;
    }
    support::Bytes sign(cps::IgcZuzerAlias alias, const support::Bytes& data, SupportedAlgorithm) override {
        return calls.add<support::Bytes>("sign " + toString(alias) + ' ' + toString(data));
    }

    cps::CpsCardInfo readInfo() override { std::abort(); }
    void addListener(cps::CpsListener&) override { std::abort(); }
    std::optional<support::Bytes> findObject(const std::string&) override { std::abort(); }
    cps::PinProvider& getPinProvider() override { return window; }
    support::PinRule getPinRule(std::int64_t) override { std::abort(); }
};

struct FakeVitale final : vitale::VitaleFacade {
    using Acknowledge = vitale::model::Acknowledge;
    Calls& calls;
    FakeWindow& window;
    FakeVitale(Calls& shared, FakeWindow& prompts) : calls(shared), window(prompts) {}

    void close() override { calls.add("vitale.close"); }
    void setPin(support::Secret pin) override { calls.add("vitale.setPin " + std::string(pin.reveal())); }
    Acknowledge getAvailableReaders() override { return calls.add<Acknowledge>("vitale.readers"); }
    Acknowledge readVitale(bool select) override {
        auto acknowledge = calls.add<Acknowledge>("read " + toString(select));
        if (select && !window.ask())
            acknowledge.status = vitale::model::Acknowledge::Status::KO;
        return acknowledge;
    }
    Acknowledge readVitaleWithoutCps(bool select) override {
        return calls.add<Acknowledge>("noCps " + toString(select));
    }
    Acknowledge readVitaleDonneesIdentification(bool select) override {
        return calls.add<Acknowledge>("identification " + toString(select));
    }
    vitale::model::InformationAPI getInformationsAPI() override {
        return calls.add<vitale::model::InformationAPI>("information");
    }

    vitale::DialogProvider& getDialogProvider() override { return window; }
    void selectReader(const std::string&) override { std::abort(); }
};

/// A session of the link, on the test's thread, which plays the link's.
struct FakeSession : stomp::StompSession {
    support::TextMap sent;
    std::vector<std::string> drops;
    /// How many replies had been sent at each drop.
    std::vector<std::size_t> sentAtDrops;

    void subscribe(const std::string&) override {}
    void sendJson(const std::string& destination, std::string json) override { sent.emplace_back(destination, json); }
    void drop(const std::string& reason) override {
        drops.push_back(reason);
        sentAtDrops.push_back(sent.size());
    }
};

struct SessionHandlerTest : Test, FakeSession {
    int argc = 0;
    QCoreApplication application{argc, nullptr};
    Calls calls;
    FakeWindow window;
    FakeCps cps{calls, window};
    FakeVitale vitale{calls, window};
    int reconnects = 0;
    stomp::CommandThread commands{"commands"};
    OrxAgentStompSessionHandler handler{cps, vitale, "ID", [this] { ++reconnects; }, commands};

    SessionHandlerTest() {
        handler.afterConnected(*this);
        sent.clear();
    }

    /// Until every command so far has run and its reply has reached its session.
    void settle() {
        commands.waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    static stomp::StompFrame message(std::string body, support::TextMap headers = {{"destination", "/topic/cps/ID"}}) {
        return {"MESSAGE", std::move(headers), std::move(body)};
    }

    /// Gives the reply's filled members but the session id.
    Json ask(std::string body, support::TextMap headers = {{"destination", "/topic/cps/ID"}}) {
        calls.made.clear();
        sent.clear();
        handler.handleMessage(*this, message(std::move(body), std::move(headers)));
        settle();
        Json filled = Json::object();
        for (const auto& each : sent) {
            const Json reply = Json::parse(each.second);
            EXPECT_EQ(reply["agentSessionId"], "ID");
            for (const auto& member : reply.items()) {
                if (member.key() != "agentSessionId" && !member.value().is_null())
                    filled[member.key()] = member.value();
            }
        }
        return filled;
    }
};

} // namespace

TEST_F(SessionHandlerTest, EachCommandCallsItsOperationAndFillsItsMember) {
    const struct {
        std::string members;
        std::vector<std::string> calls;
        const char* filled;
    } cases[] = {
        {R"("CPS_CLOSE")", {"cps.close"}, "booleanValue"},
        {R"("CPS_IS_AVAILABLE")", {"isAvailable"}, "booleanValue"},
        {R"("CPS_IS_LOGGED")", {"isLogged"}, "booleanValue"},
        {R"("CPS_LOGIN","pin":"1")", {"cps.setPin 1"}, "booleanValue"},
        {R"("CPS_LOGIN","pin":"1","readerId":0)", {"selectReader 0", "cps.setPin 1"}, "booleanValue"},
        {R"("CPS_READ")", {"readInfo false"}, "cpsCardInfo"},
        {R"("CPS_READ","selectActivity":true)", {"readInfo true"}, "cpsCardInfo"},
        {R"("CPS_READERS")", {"cps.readers"}, "cardReaderInfos"},
        {R"("CPS_SIGN","alias":1,"algorithm":0,"content":"AQI=")", {"sign SIGNATURE [1, 2]"}, "byteArrayValue"},
        {R"("VITALE_CLOSE")", {"vitale.close"}, "booleanValue"},
        {R"("VITALE_INFORMATIONS_API")", {"information"}, "vitaleInformationsApi"},
        {R"("VITALE_LOGIN","pin":"2")", {"vitale.setPin 2"}, "booleanValue"},
        // The facade refuses a PIN that is not given as it refuses an empty one.
        {R"("VITALE_LOGIN")", {"vitale.setPin "}, "booleanValue"},
        {R"("VITALE_LOGIN","pin":null)", {"vitale.setPin "}, "booleanValue"},
        {R"("VITALE_READERS")", {"vitale.readers"}, "vitaleInfo"},
        {R"("VITALE_READ","selectActivity":true)", {"read false"}, "vitaleInfo"},
        {R"("VITALE_READ","selectBeneficiaire":true)", {"read true"}, "vitaleInfo"},
        {R"("VITALE_READ_WITHOUT_CPS","selectBeneficiaire":true)", {"noCps true"}, "vitaleInfo"},
        {R"("VITALE_READ_DONNEES_IDENTIFICATIONS","selectBeneficiaire":true)", {"identification true"}, "vitaleInfo"},
    };
    for (const auto& each : cases) {
        const Json reply = ask(R"({"command":)" + each.members + '}');
        EXPECT_EQ(calls.made, each.calls);
        EXPECT_TRUE(reply.size() == 1 && reply.contains(each.filled)) << each.members << " gave " << reply;
    }
    // The link's thread plays the test's, and waits for no card.
    EXPECT_THAT(calls.threads, Not(Contains(std::this_thread::get_id())));
    EXPECT_EQ(ask(R"({"command":"CPS_SIGN","alias":1,"algorithm":0})"), Json::object());
}

TEST_F(SessionHandlerTest, AnIncompleteRequestIsAnsweredWithItsErrorAlone) {
    const struct {
        const char* body;
        Json message;
        std::vector<std::string> calls{};
    } cases[] = {
        {"", nullptr},
        {"{}", nullptr},
        {R"({"command":"CPS_CERTIFICATE"})", nullptr, {"certificate null"}},
        {R"({"command":"CPS_LOGIN","readerId":2})", "Code pin de la carte non renseigné.", {"selectReader 2"}},
        {R"({"command":"CPS_SIGN"})", "Alias non renseigné."},
        {R"({"command":"CPS_SIGN","alias":0})", "Algorithme de signature non renseigné."},
        {R"({"command":"CPS_SIGN_PDF"})", "Erreur de la signature du fichier PDF."},
    };
    for (const auto& each : cases) {
        Json reply = ask(each.body);
        EXPECT_EQ(reply.size(), 1U) << each.body;
        EXPECT_EQ(reply["error"].at("message"), each.message);
        EXPECT_EQ(reply["error"]["sessionId"], "ID");
        EXPECT_EQ(calls.made, each.calls);
        EXPECT_THAT(sent, ElementsAre(Key("/messages/cps/ID")));
    }
}

TEST_F(SessionHandlerTest, ACardFailureIsAnErrorExceptForTheVitaleClose) {
    calls.failing = true;
    EXPECT_EQ(ask(R"({"command":"CPS_CLOSE"})")["error"]["message"], "card failure");
    EXPECT_EQ(ask(R"({"command":"VITALE_CLOSE"})"), Json({{"booleanValue", false}}));
}

TEST_F(SessionHandlerTest, TheDestinationAloneRoutesTheReplyAndACommandWithoutOneIsNotRun) {
    const std::string readers = R"({"command":"CPS_READERS"})";
    const struct {
        std::string body;
        support::TextMap headers;
        std::vector<std::string> repliesTo;
        bool runs = false;
    } cases[] = {
        {readers, {{"destination", "/topic/cps/vitale"}}, {"/messages/vitale/ID"}, true},
        {readers,
         {{"destination", "/cps"}, {"content-type", "Application/JSON;charset=UTF-8"}},
         {"/messages/cps/ID"},
         true},
        {readers, {{"destination", "/topic/CPS"}}, {}},
        {readers, {}, {}},
        {readers, {{"destination", "/topic/cps/ID"}, {"content-type", "text/plain"}}, {"/topic/cps/ID"}},
        {"{", {{"destination", "/topic/vitale/ID"}}, {"/topic/vitale/ID"}},
        {"{", {}, {}},
    };
    for (const auto& each : cases) {
        const Json reply = ask(each.body, each.headers);
        std::vector<std::string> destinations;
        for (const auto& sentReply : sent)
            destinations.push_back(sentReply.first);
        EXPECT_EQ(destinations, each.repliesTo) << toString(each.headers);
        EXPECT_EQ(!calls.made.empty(), each.runs) << toString(each.headers);
        EXPECT_EQ(reply.contains("error"), !each.runs && !each.repliesTo.empty()) << toString(each.headers);
    }
}

TEST_F(SessionHandlerTest, EveryPathAnswersOnlyOnTheAgentsOwnDestinations) {
    const std::set<std::string> own = {"/messages/cps/ID", "/messages/vitale/ID", "/topic/cps/ID", "/topic/vitale/ID"};
    const std::vector<support::Text> destinations = {
        "/topic/cps/ID", "/topic/vitale/ID", "/messages/cps/ID", "/messages/vitale/ID", "/topic/cps/ID2",
        "/topic/CPS/ID", "/messages/openSession", "/app/admin/broadcast",
        // Another agent's.
        "/topic/cps/00000000-0000-4000-8000-000000000000", "/topic/vitale/00000000-0000-4000-8000-000000000000",
        std::nullopt};
    const auto headersOf = [](const support::Text& destination) {
        return destination ? support::TextMap{{"destination", *destination}} : support::TextMap{};
    };
    const auto refuse = [&](bool linkEnds) {
        return [&, linkEnds](const support::Text& to) {
            sent.clear();
            handler.handleRefusedFrame(*this, {"MESSAGE", headersOf(to), ""}, "too large", linkEnds);
            settle();
        };
    };
    const struct {
        const char* name;
        std::function<void(const support::Text&)> send;
        /// Whether any destination that names a side gets the reply of that side, else only one of the agent's own.
        bool routed = false;
    } paths[] = {
        {"a command", [&](const auto& to) { ask(R"({"command":"CPS_IS_AVAILABLE"})", headersOf(to)); }, true},
        {"a body that is no JSON", [&](const auto& to) { ask("{", headersOf(to)); }},
        {"a body of another content type",
         [&](const auto& to) {
             support::TextMap headers = headersOf(to);
             headers.emplace_back("content-type", "text/plain");
             ask(R"({"command":"CPS_IS_AVAILABLE"})", headers);
         }},
        {"a refused frame that waits its turn", refuse(false)},
        {"a refused frame that ends the link", refuse(true)},
    };
    for (const auto& path : paths) {
        for (const support::Text& destination : destinations) {
            path.send(destination);
            const std::string what = std::string(path.name) + " to " + support::orNull(destination);
            for (const auto& each : sent)
                EXPECT_TRUE(own.contains(each.first)) << what << " was answered on " << each.first;
            const bool isOwn = destination && own.contains(*destination);
            const bool namesSide =
                destination && (support::contains(*destination, "cps") || support::contains(*destination, "vitale"));
            EXPECT_EQ(sent.size(), path.routed ? namesSide : isOwn) << what;
        }
    }
}

TEST_F(SessionHandlerTest, OnlyALostLinkClosesTheCardsAndEachOnItsOwn) {
    handler.handleTransportError(TransportError::ATTEMPT_FAILED, "refused");
    EXPECT_EQ(reconnects, 1);

    handler.afterConnected(*this);
    handler.handleTransportError(TransportError::BAD_FRAME, "noise");
    EXPECT_TRUE(handler.isConnected());
    EXPECT_THAT(calls.made, IsEmpty());

    calls.failing = true;
    handler.handleTransportError(TransportError::CONNECTION_LOST, "reset");
    EXPECT_FALSE(handler.isConnected());
    settle();
    EXPECT_THAT(calls.made, ElementsAre("cps.close", "vitale.close"));
    EXPECT_EQ(reconnects, 2);
}

TEST_F(SessionHandlerTest, CardDataIsLoggedOnlyAtTraceAndThePinNever) {
    const auto logOf = [&](support::LogLevel level) {
        const test::LogCapture log(level);
        ask(R"({"command":"CPS_READ","pin":"4321"})");
        return log.text();
    };
    EXPECT_EQ(logOf(support::LogLevel::Debug),
              "DEBUG handleFrame /topic/cps/ID, CPS_READ\nDEBUG Response : cpsCardInfo to /messages/cps/ID\n");
    EXPECT_THAT(logOf(support::LogLevel::Trace), AllOf(HasSubstr("PRACTITIONER"), Not(HasSubstr("4321"))));
}

using SessionHandlerThreads = SessionHandlerTest;

TEST_F(SessionHandlerThreads, ALinkLostWhileACommandWaitsForTheUserIsSeenAtOnceAndNothingOfItIsAnswered) {
    window.parking = true;
    handler.handleMessage(*this, message(R"({"command":"VITALE_READ","selectBeneficiaire":true})"));
    handler.handleMessage(*this, message(R"({"command":"CPS_IS_LOGGED"})"));
    window.waitForQuestion();

    handler.handleTransportError(TransportError::CONNECTION_LOST, "reset");
    EXPECT_FALSE(handler.isConnected());
    FakeSession next;
    handler.afterConnected(next);
    next.sent.clear();
    handler.handleMessage(next, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    settle();

    // The command given up as Annuler would, the cards closed once it has let go of them, before the next link's.
    EXPECT_THAT(calls.made, ElementsAre("read true", "cps.close", "vitale.close", "isAvailable"));
    // Both sides ask through the one window here.
    EXPECT_THAT(window.withdrawals(), ElementsAre(1, 1));
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_THAT(next.sent, ElementsAre(Key("/messages/cps/ID")));
    EXPECT_EQ(reconnects, 1);
}

TEST_F(SessionHandlerThreads, ARefusedFrameOfThisSessionIsAnsweredInTurnOnItsOwnTopic) {
    const auto refuse = [&](const char* destination, bool linkEnds) {
        handler.handleRefusedFrame(*this, {"MESSAGE", {{"destination", destination}}, ""},
                                   "frame too large: more than 32768 bytes", linkEnds);
    };
    handler.handleMessage(*this, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    for (const char* destination : {"/topic/cps/ID", "/topic/cps/other", "/messages/cps/ID", "/topic/vitale/ID/x"})
        refuse(destination, false);
    handler.handleMessage(*this, message(R"({"command":"CPS_IS_LOGGED"})"));
    settle();

    std::vector<std::string> destinations;
    for (const auto& [destination, json] : sent)
        destinations.push_back(destination);
    EXPECT_THAT(destinations, ElementsAre("/messages/cps/ID", "/topic/cps/ID", "/messages/cps/ID", "/messages/cps/ID"));
    EXPECT_EQ(Json::parse(sent.at(1).second)["error"]["message"],
              "Frame refused: frame too large: more than 32768 bytes");

    // Before the link ends: at once.
    sent.clear();
    refuse("/topic/vitale/ID", true);
    EXPECT_THAT(sent, ElementsAre(Key("/topic/vitale/ID")));
}

TEST_F(SessionHandlerThreads, ABackendThatSendsFasterThanTheCommandsRunIsDroppedPastTheBound) {
    OrxAgentStompSessionHandler bounded(cps, vitale, "ID", [] {}, commands,
                                        {.waitingCommands = 4096, .roomWait = std::chrono::milliseconds(50)});
    bounded.afterConnected(*this);
    window.parking = true;
    bounded.handleMessage(*this, message(R"({"command":"VITALE_READ","selectBeneficiaire":true})"));
    window.waitForQuestion();
    for (int frame = 0; frame < 20 && drops.empty(); ++frame)
        bounded.handleMessage(*this, message(std::string(1000, ' ')));
    EXPECT_THAT(drops, ElementsAre(HasSubstr("more than 4096 bytes")));
    window.withdrawQuestions(1);
    settle();
}

TEST_F(SessionHandlerThreads, TheRepliesThatAreReadyLeaveBeforeALinkDroppedForCommandsThatPileUp) {
    OrxAgentStompSessionHandler bounded(cps, vitale, "ID", [] {}, commands,
                                        {.waitingCommands = 4096, .roomWait = std::chrono::milliseconds(50)});
    bounded.afterConnected(*this);
    sent.clear();
    // Longer than the link's thread waits for a reply awake.
    calls.duration = std::chrono::milliseconds(5);
    bounded.handleMessage(*this, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    window.parking = true;
    bounded.handleMessage(*this, message(R"({"command":"VITALE_READ","selectBeneficiaire":true})"));
    window.waitForQuestion();
    for (int frame = 0; frame < 20 && drops.empty(); ++frame)
        bounded.handleMessage(*this, message(std::string(1000, ' ')));
    EXPECT_THAT(sentAtDrops, ElementsAre(1));
    EXPECT_THAT(sent, ElementsAre(Key("/messages/cps/ID")));
    window.withdrawQuestions(1);
    settle();
}

TEST_F(SessionHandlerThreads, RefusalsWaitingBehindACommandCountAgainstTheBoundAndARunOfThemIsAnsweredOnce) {
    OrxAgentStompSessionHandler bounded(cps, vitale, "ID", [] {}, commands,
                                        {.waitingCommands = 4096, .roomWait = std::chrono::milliseconds(50)});
    bounded.afterConnected(*this);
    sent.clear();
    const auto refuse = [&](const char* destination) {
        bounded.handleRefusedFrame(*this, {"MESSAGE", {{"destination", destination}}, ""},
                                   "frame refused: more than 64 headers", false);
    };
    window.parking = true;
    bounded.handleMessage(*this, message(R"({"command":"VITALE_READ","selectBeneficiaire":true})"));
    window.waitForQuestion();
    for (int frame = 0; frame < 1000; ++frame)
        refuse("/topic/cps/ID");
    EXPECT_THAT(drops, IsEmpty());
    for (int frame = 0; frame < 100 && drops.empty(); ++frame)
        refuse(frame % 2 ? "/topic/cps/ID" : "/topic/vitale/ID");
    EXPECT_THAT(drops, ElementsAre(HasSubstr("more than 4096 bytes")));

    window.withdrawQuestions(1);
    settle();
    ASSERT_THAT(sent, SizeIs(Gt(3U)));
    EXPECT_EQ(Json::parse(sent[1].second)["error"]["message"],
              "Frame refused: frame refused: more than 64 headers (1000 frames)");
    EXPECT_THAT(sent[2], Pair("/topic/vitale/ID", HasSubstr("headers\"")));
}

TEST_F(SessionHandlerThreads, ACommandThatAsksNobodyStillWaitsItsTurnBehindOneThatAsks) {
    window.parking = true;
    handler.handleMessage(*this, message(R"({"command":"VITALE_READ","selectBeneficiaire":true})"));
    window.waitForQuestion();
    handler.handleMessage(*this, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(sent, IsEmpty());

    window.withdrawQuestions(1);
    settle();
    ASSERT_THAT(sent, SizeIs(2));
    EXPECT_TRUE(Json::parse(sent[0].second).contains("vitaleInfo"));
    EXPECT_EQ(Json::parse(sent[1].second)["booleanValue"], false);
    EXPECT_THAT(calls.made, ElementsAre("read true", "isAvailable"));
}

TEST_F(SessionHandlerThreads, TheLossOfALinkEndsItsOwnQuestionsAndNeverThoseOfTheNextLink) {
    window.parking = true;
    const std::string read = R"({"command":"VITALE_READ","selectBeneficiaire":true})";
    handler.handleMessage(*this, message(read));
    window.waitForQuestion();
    handler.handleTransportError(TransportError::CONNECTION_LOST, "reset");
    FakeSession next;
    handler.afterConnected(next);
    next.sent.clear();
    handler.handleMessage(next, message(read));
    window.waitForQuestion(2);

    // A withdrawal of the first link that comes late, as one posted before the loss would.
    window.withdrawQuestions(1);
    handler.handleMessage(next, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(next.sent, IsEmpty());
    EXPECT_TRUE(window.asking());

    handler.handleTransportError(TransportError::CONNECTION_LOST, "reset");
    settle();
    EXPECT_THAT(window.withdrawals(), ElementsAre(1, 1, 1, 2, 2));
    EXPECT_THAT(calls.made,
                ElementsAre("read true", "cps.close", "vitale.close", "read true", "cps.close", "vitale.close"));
}

TEST_F(SessionHandlerThreads, ARefusalThatEndsTheLinkLeavesAfterTheRepliesBeforeIt) {
    for (int command = 0; command < 50; ++command)
        handler.handleMessage(*this, message(R"({"command":"CPS_IS_AVAILABLE"})"));
    commands.waitForDone();
    handler.handleRefusedFrame(*this, {"MESSAGE", {{"destination", "/topic/vitale/ID"}}, ""},
                               "content-length beyond the largest frame", true);
    ASSERT_THAT(sent, SizeIs(51));
    EXPECT_THAT(sent.back(), Key("/topic/vitale/ID"));
    // Nothing is left to go after it.
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(sent, SizeIs(51));
}
