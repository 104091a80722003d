#include "agent/configuration/Settings.h"
#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "common/TestSupport.h"
#include "platform/Files.h"

#include <gmock/gmock.h>

using namespace agent;
using namespace testing;
using Source = support::ProcessProperties::Source;

namespace {

struct SettingsTest : Test {
    support::ProcessProperties properties;

    Settings of(const std::string& yaml, SettingsMap defaults = {}) {
        return {properties, SettingsFile::parse("test.yml", yaml), std::move(defaults)};
    }
};

template <class Matcher>
auto failsWith(Matcher message) {
    return ThrowsMessage<OrxAgentException>(message);
}

} // namespace

TEST_F(SettingsTest, OverridesBeatPropertiesBeatTheFileBeatsDefaults) {
    properties.set("a", "property");
    properties.set("b", "property");
    Settings settings = of("a: file\nb: file\nc: file\nd:", {{"c", "default"}, {"d", "default"}});
    settings.putOverride("a", "override");

    EXPECT_EQ(settings.find("a"), "override");
    EXPECT_EQ(settings.find("b"), "property");
    EXPECT_EQ(settings.find("c"), "file");
    EXPECT_EQ(settings.find("d"), "default");
    EXPECT_EQ(settings.find("e"), std::nullopt);
}

TEST_F(SettingsTest, AnInstalledFileReplacesTheCarriedOne) {
    properties.set("user.home", "/home/x");
    const Settings carried = Settings::load(properties, {});
    EXPECT_EQ(carried.find(keys::LOG_FILE), "/home/x/dizirizadev.log");
    EXPECT_EQ(carried.find(keys::BASE_URL), "ws://localhost:8080");
    EXPECT_EQ(carried.find(keys::CPS_MODULE_PATH), "");
    EXPECT_EQ(carried.find(keys::AUTH_BASIC), std::nullopt);

    const test::TemporaryFolder home;
    const Settings installed = Settings::load(
        properties, {{keys::CONFIG_LOCATION, platform::toUtf8(home.write("a.yml", "server: {port: 1}"))}});
    EXPECT_EQ(installed.integer(keys::SERVER_PORT, 0), 1);
    EXPECT_EQ(installed.find(keys::BASE_URL), std::nullopt);
}

TEST_F(SettingsTest, ResolvesPlaceholders) {
    properties.set("p", "P");
    const std::pair<std::string, const char*> cases[] = {
        {"${p}-${p:unused}", "P-P"}, {"${no:}", ""},       {"${no:ws://h:1}", "ws://h:1"}, {"${no:${other}}", "P!"},
        {"${no:%d{x}}y", "%d{x}y"},  {"a$b{c}", "a$b{c}"}, {"${p}${open", "P${open"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(of("other: ${p}!\nkey: '" + value + "'").find("key"), expected);
}

TEST_F(SettingsTest, ALinkCanNeitherReadASettingNorFeedAKeyOutsideItsList) {
    properties.set(keys::SESSION_ID, "${secret}", Source::LINK);
    properties.set(keys::SERVER_PORT, "evil", Source::LINK);
    const Settings settings = of("secret: s3cret\nurl: ws://${server.port:good}\n"
                                 "orvala-zuzer.agent.backend.baseUrl: ${url}\n"
                                 "orvala-zuzer.cps.pinProvider: ${server.port:swing}");

    EXPECT_EQ(settings.find(keys::SESSION_ID), "${secret}");
    EXPECT_EQ(settings.find("url"), "ws://good");
    EXPECT_EQ(settings.find(keys::BASE_URL), "ws://good");
    EXPECT_EQ(settings.find(keys::CPS_PIN_PROVIDER), "evil");
}

TEST_F(SettingsTest, AnUnusableValueIsReportedByKeyAndFile) {
    const Settings settings = of("n: s3cret\nloop: ${pool}\npool: ${loop}\nopen: ${s3cret}\nyes: ON");
    const auto names = [](const std::string& key) {
        return failsWith(AllOf(HasSubstr(key + " (test.yml): expected"), Not(HasSubstr("s3cret"))));
    };
    EXPECT_THAT([&] { settings.integer("n", 0); }, names("n"));
    EXPECT_THAT([&] { settings.flag("n", false); }, names("n"));
    EXPECT_THAT([&] { settings.find("loop"); }, names("loop"));
    EXPECT_THAT([&] { settings.find("open"); }, names("open"));
    EXPECT_TRUE(settings.flag("yes", false));
}

TEST_F(SettingsTest, ABrokenFileIsReportedByNameAndLine) {
    EXPECT_THAT([&] { of("a: 1\nb: c: d\n"); },
                failsWith(HasSubstr("test.yml is not a valid YAML settings file: line 2")));
    for (const char* yaml : {"just text", "- a", "a: &x [*x]", "a: [1"})
        EXPECT_THAT([&] { of(yaml); }, failsWith(HasSubstr("test.yml"))) << yaml;
    EXPECT_NO_THROW(of("# nothing yet\n"));
}

TEST_F(SettingsTest, AFileThatIsNoFileOrIsPastTheBoundIsNotRead) {
    const test::TemporaryFolder folder;
    const std::string large = platform::toUtf8(folder.write("large.yml", std::string(3 << 20, '#')));
    EXPECT_THAT([&] { SettingsFile::read(large); },
                ThrowsMessage<std::system_error>(large + " is larger than 1 MiB, more than such a file ever holds"));
    const std::string itsFolder = platform::toUtf8(folder.path());
    EXPECT_THAT([&] { SettingsFile::read(itsFolder); },
                ThrowsMessage<std::system_error>(itsFolder + " is not a file: it is a folder"));
}
