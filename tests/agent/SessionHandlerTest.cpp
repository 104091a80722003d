#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"
#include "common/TestSupport.h"
#include "support/Json.h"

#include <gmock/gmock.h>

using namespace agent;
using namespace testing;
using support::Json;
using support::toString;
using TransportError = stomp::StompSessionHandler::TransportError;

namespace {

/// What the two facades were asked; they fail on request, which real cards cannot be made to do for every call.
struct Calls {
    std::vector<std::string> made;
    bool failing = false;

    template <class Result = void>
    Result add(std::string call) {
        made.push_back(std::move(call));
        if (failing)
            throw std::runtime_error("card failure");
        return Result();
    }
};

struct FakeCps final : cps::CpsFacade {
    Calls& calls;
    explicit FakeCps(Calls& shared) : calls(shared) {}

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
    cps::PinProvider& getPinProvider() override { std::abort(); }
};

struct FakeVitale final : vitale::VitaleFacade {
    using Acknowledge = vitale::model::Acknowledge;
    Calls& calls;
    explicit FakeVitale(Calls& shared) : calls(shared) {}

    void close() override { calls.add("vitale.close"); }
    void setPin(support::Secret pin) override { calls.add("vitale.setPin " + std::string(pin.reveal())); }
    Acknowledge getAvailableReaders() override { return calls.add<Acknowledge>("vitale.readers"); }
    Acknowledge readVitale(bool select) override { return calls.add<Acknowledge>("read " + toString(select)); }
    Acknowledge readVitaleWithoutCps(bool select) override {
        return calls.add<Acknowledge>("noCps " + toString(select));
    }
    Acknowledge readVitaleDonneesIdentification(bool select) override {
        return calls.add<Acknowledge>("identification " + toString(select));
    }
    vitale::model::InformationAPI getInformationsAPI() override {
        return calls.add<vitale::model::InformationAPI>("information");
    }

    vitale::DialogProvider& getDialogProvider() override { std::abort(); }
    void selectReader(const std::string&) override { std::abort(); }
};

struct SessionHandlerTest : Test, stomp::StompSession {
    Calls calls;
    FakeCps cps{calls};
    FakeVitale vitale{calls};
    int reconnects = 0;
    OrxAgentStompSessionHandler handler{cps, vitale, "ID", [this] { ++reconnects; }};
    support::TextMap sent;

    void subscribe(const std::string&) override {}
    void sendJson(const std::string& destination, std::string json) override { sent.emplace_back(destination, json); }

    /// Gives the reply's filled members but the session id.
    Json ask(std::string body, support::TextMap headers = {{"destination", "/topic/cps/ID"}}) {
        calls.made.clear();
        sent.clear();
        handler.handleMessage(*this, {"MESSAGE", std::move(headers), std::move(body)});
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
        {R"({"command":"VITALE_LOGIN"})", nullptr},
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
        {readers, {{"destination", "/topic/CPS"}}, {"/topic/CPS"}},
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
