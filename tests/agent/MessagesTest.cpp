#include "agent/OrxAgentException.h"
#include "agent/model/OrxAgentRequest.h"

#include <gmock/gmock.h>

using namespace agent;
using namespace testing;

TEST(OrxAgentRequest, ReadsEveryMemberAndKeepsThePinOutOfItsTextForm) {
    const auto request = OrxAgentRequest::fromJson(
        R"({"unknown":{"command":[1]},"agentSessionId":"s","command":4,"pin":"4321","readerId":-9007199254740993,
            "alias":"SIGNATURE","location":"Orléans","reason":null,"content":"Af8=","algorithm":"SHA256WithRSA",
            "selectBeneficiaire":true,"selectActivity":false})");

    EXPECT_EQ(request.pin, support::Secret("4321"));
    EXPECT_EQ(support::toString(request),
              "OrxAgentRequest(agentSessionId=s, command=CPS_LOGIN, readerId=-9007199254740993, alias=SIGNATURE, "
              "location=Orléans, reason=null, content=[1, -1], algorithm=SHA256WithRSA, selectBeneficiaire=true, "
              "selectActivity=false)");
}

TEST(OrxAgentRequest, AnUnreadableBodyIsRefusedWithoutQuotingIt) {
    for (const char* body : {R"({"pin":"4321)", R"({"pin":"4321\x"})", R"({"pin":4321})", R"({"pin":4321e999})",
                             R"(["4321"])", "null", "{}{}", R"({"command":"cps_read"})", R"({"command":16})",
                             R"({"command":-1})", R"({"command":4.0})", R"({"alias":true})", R"({"content":"*"})",
                             R"({"readerId":"1"})", R"({"readerId":9223372036854775808})", R"({"selectActivity":1})"}) {
        EXPECT_THAT(
            [&] { OrxAgentRequest::fromJson(body); },
            ThrowsMessage<OrxAgentException>(AllOf(StartsWith("Could not read JSON: "), Not(HasSubstr("4321")))))
            << body;
    }
}

TEST(OrxAgentRequest, NestingIsBoundedBeforeItCostsMemory) {
    const auto withNesting = [](std::size_t depth) {
        return R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"command":"CPS_READ"})";
    };
    EXPECT_EQ(OrxAgentRequest::fromJson(withNesting(63)).command, OrxAgentRequest::Command::CPS_READ);
    for (const std::size_t depth : {std::size_t{64}, std::size_t{20'000'000}}) {
        EXPECT_THAT([&] { OrxAgentRequest::fromJson(withNesting(depth)); },
                    ThrowsMessage<OrxAgentException>("Could not read JSON: nested deeper than 64"));
    }
    EXPECT_THAT([&] { OrxAgentRequest::fromJson(std::string(20'000'000, '[')); },
                ThrowsMessage<OrxAgentException>("Could not read JSON: nested deeper than 64"));
}

TEST(OrxAgentRequest, AMemberTheRecordHasNotIsIgnoredWhateverNumberItHolds) {
    for (const char* unknown : {"1e400", "-1E+400", "[1e400,{\"x\":-9.5e99999}]",
                                "1"
                                "000000000000000000000000000000"
                                "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                "000000000000000000000000000000000000000000000000000000000000"}) {
        const std::string body =
            std::string(R"({"text":"1e400 \" 1e400","extra":)") + unknown + R"(,"command":"CPS_READ","reason":"\\"})";
        const OrxAgentRequest request = OrxAgentRequest::fromJson(body);
        EXPECT_EQ(request.command, OrxAgentRequest::Command::CPS_READ) << unknown;
        EXPECT_EQ(request.reason, "\\");
    }
    for (const char* known : {R"({"readerId":1e400})", R"({"pin":1e400})", R"({"selectActivity":1e400})"}) {
        EXPECT_THAT([&] { OrxAgentRequest::fromJson(known); },
                    ThrowsMessage<OrxAgentException>(MatchesRegex(R"(Could not read JSON: "\w+" must be .*)")))
            << known;
    }
}

TEST(OrxAgentRequest, ElementsAreBoundedBeforeTheyCostMemory) {
    const auto withElements = [](std::size_t count) {
        std::string items;
        for (std::size_t item = 0; item < count; ++item)
            items += "{},";
        return R"({"a":[)" + items + R"(0],"command":"CPS_READ"})";
    };
    // The object, the array and its last item, the command: 4 more.
    EXPECT_EQ(OrxAgentRequest::fromJson(withElements(99'996)).command, OrxAgentRequest::Command::CPS_READ);
    EXPECT_THAT([&] { OrxAgentRequest::fromJson(withElements(99'997)); },
                ThrowsMessage<OrxAgentException>("Could not read JSON: more than 100000 elements"));
}
