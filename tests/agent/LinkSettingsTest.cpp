#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "agent/stomp/client/configuration/OrxAgentStompClientConfiguration.h"
#include "agent/stomp/client/rest/OrxAgentController.h"
#include "common/TestSupport.h"

#include <gmock/gmock.h>

using namespace agent;
using namespace testing;

namespace {

LinkSettings linkWith(SettingsMap values) {
    support::ProcessProperties properties;
    return OrxAgentStompClientConfiguration::linkSettings(
        {properties, {"test.yml", std::move(values)}, {{keys::BASE_URL, "wss://backend/api"}}});
}

Settings settingsOf(const std::string& yaml) {
    static support::ProcessProperties properties;
    return {properties, SettingsFile::parse("test.yml", yaml), {}};
}

} // namespace

TEST(LinkSettings, UserAndPasswordWinOverTheReadyValue) {
    using namespace keys;
    const std::pair<SettingsMap, const char*> cases[] = {
        {{}, nullptr},
        {{{AUTH_USER, "null"}, {AUTH_PASSWORD, "p"}}, nullptr},
        {{{AUTH_USER, "u"}, {AUTH_BASIC, "cmVhZHk="}}, "Basic cmVhZHk="},
        {{{AUTH_USER, "é"}, {AUTH_PASSWORD, "p"}, {AUTH_BASIC, "cmVhZHk="}}, "Basic w6k6cA=="}};
    for (const auto& [values, expected] : cases)
        EXPECT_EQ(linkWith(values).authorization, expected ? std::optional(support::Secret(expected)) : std::nullopt);
}

TEST(LinkSettings, TheSessionIdIsTheConfiguredUuidOrARandomOne) {
    const std::string uuid = "0A1B2C3D-0000-0000-0000-00000000abcd";
    EXPECT_EQ(linkWith({{keys::SESSION_ID, uuid}}).sessionId, uuid);
    for (const std::string& other : {uuid + "/x", uuid.substr(1) + '\n', std::string()}) {
        EXPECT_THAT(linkWith({{keys::SESSION_ID, other}}).sessionId,
                    MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    }
    EXPECT_NE(linkWith({}).sessionId, linkWith({}).sessionId);
}

TEST(LinkSettings, ADurationOutOfRangeGetsItsDefaultAndAWarningThatNamesTheKey) {
    const std::pair<const char*, std::chrono::seconds LinkSettings::*> durations[] = {
        {keys::SCHEDULE_DELAY, &LinkSettings::scheduleDelay},
        {keys::CONNECT_TIMEOUT, &LinkSettings::connectTimeout},
        {keys::PING_INTERVAL, &LinkSettings::pingInterval}};
    const std::pair<const char*, int> cases[] = {{"1", 1},  {"300", 300}, {" 45 ", 45},     {"0", 0},
                                                 {"-1", 0}, {"301", 0},   {"2147483647", 0}};
    for (const auto& [key, member] : durations) {
        const auto fallback = linkWith({}).*member;
        for (const auto& [value, expected] : cases) {
            const test::LogCapture log(support::LogLevel::Warn);
            EXPECT_EQ(linkWith({{key, value}}).*member, expected ? std::chrono::seconds(expected) : fallback)
                << key << '=' << value;
            EXPECT_THAT(log.lines(), SizeIs(expected ? 0 : 1));
            EXPECT_THAT(log.lines(), Each(AllOf(HasSubstr(key), HasSubstr("is used instead"))));
        }
    }
    EXPECT_EQ(linkWith({}).scheduleDelay.count(), 20);
}

TEST(LinkSettings, AFrameSizeOutOfRangeGetsItsDefaultAndAWarningThatNamesTheKey) {
    const std::pair<const char*, std::size_t> cases[] = {{"32768", 32768}, {"67108864", 67108864}, {"32767", 0},
                                                         {"67108865", 0},  {"2147483647", 0},      {"-1", 0}};
    for (const auto& [value, expected] : cases) {
        const test::LogCapture log(support::LogLevel::Warn);
        EXPECT_EQ(linkWith({{keys::MAX_FRAME_SIZE, value}}).maxFrameSize, expected ? expected : 16 * 1024 * 1024)
            << value;
        EXPECT_THAT(log.lines(), SizeIs(expected ? 0 : 1));
        EXPECT_THAT(log.lines(), Each(StartsWith("WARN " + std::string(keys::MAX_FRAME_SIZE) + " is " + value +
                                                 ", outside 32768 to 67108864")));
    }
}

TEST(LinkSettings, RefusesWhatNoAttemptCouldSucceedWith) {
    const std::pair<const char*, const char*> cases[] = {
        {keys::BASE_URL, "null"}, {keys::BASE_URL, "https://backend"}, {keys::AUTH_BASIC, "a\r\nHost: b"}};
    for (const auto& each : cases)
        EXPECT_THAT([&] { linkWith({each}); }, ThrowsMessage<OrxAgentException>(HasSubstr(each.first)));
}

TEST(LinkSettings, ALocalPortOutOfRangeGetsTheDefaultAndAWarningThatNamesTheKey) {
    const std::pair<const char*, int> cases[] = {{"0", 0},        {"1", 1},     {"65535", 65535},     {"65536", 9998},
                                                 {"99999", 9998}, {"-1", 9998}, {"-2147483648", 9998}};
    for (const auto& [value, expected] : cases) {
        const test::LogCapture log(support::LogLevel::Warn);
        EXPECT_EQ(OrxAgentController::configuredPort(settingsOf(std::string("server.port: ") + value)), expected)
            << value;
        EXPECT_THAT(log.lines(), SizeIs(expected == 9998 ? 1 : 0));
        EXPECT_THAT(log.lines(),
                    Each(StartsWith("WARN server.port is " + std::string(value) + ", outside 0 to 65535")));
    }
    EXPECT_EQ(OrxAgentController::configuredPort(settingsOf("")), 9998);
    EXPECT_THAT([&] { OrxAgentController::configuredPort(settingsOf("server.port: x")); },
                ThrowsMessage<OrxAgentException>(HasSubstr("Invalid setting server.port (test.yml)")));
}
