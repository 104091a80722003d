#include "agent/Startup.h"
#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "common/TestSupport.h"
#include "platform/Files.h"

#include <fstream>
#include <gmock/gmock.h>
#include <set>

namespace fs = std::filesystem;
using namespace agent;
using namespace testing;

namespace {

struct ScriptedProcesses : platform::ProcessTable {
    std::vector<std::string> listing;
    std::vector<std::int64_t> ended;
    bool cannotEnd = false;

    std::int64_t currentId() override { return 7; }
    std::vector<std::string> list(const std::string&) override { return listing; }
    void terminate(std::int64_t id) override {
        if (cannotEnd)
            throw std::runtime_error("taskkill is missing");
        ended.push_back(id);
    }
    bool listensOn(std::int64_t, platform::Loopback, std::uint16_t) override { return false; }
};

struct Start {
    support::ProcessProperties properties;
    ScriptedProcesses processes;
    SettingsMap defaults;

    /// Gives the console text.
    std::string run(const std::vector<std::string>& arguments) {
        std::ostringstream console;
        Startup startup(properties, processes, console);
        defaults = startup.run(arguments);
        startup.endOtherInstances(0);
        return console.str();
    }

    SettingsMap addedProperties() const {
        SettingsMap added = properties.all();
        std::erase_if(added,
                      [](const auto& entry) { return support::ProcessProperties().get(entry.first) == entry.second; });
        return added;
    }
};

} // namespace

TEST(Startup, PrintsItsLinesInOrderAndProposesTheInstalledFiles) {
    const test::TemporaryFolder home;
    home.write(I4jConfiguration::executableName(), "");
    const std::string settings = platform::toUtf8(home.write("application.yml", ""));
    Start start;
    start.properties.set("ORVALA_ZUZER_HOME", platform::toUtf8(home.path()));
    start.properties.set("user.dir", "/start");
    start.properties.set("user.home", "/home/x");

    const std::string console = start.run({"-Dhttp.proxyHost=proxy", "orx://open?server.port=1&b&orx.url=ws://evil"});

    EXPECT_THAT(support::split(console, '\n'),
                ElementsAre("launch with URL orx://open?server.port=1&b&orx.url=ws://evil",
                            "set property server.port : 1", "refused in a launch link : orx.url",
                            "current path : " + fs::current_path().string(), "user dir : /start", "user home : /home/x",
                            "http.proxyHost : proxy", "http.proxyPort : null",
                            "args : -Dhttp.proxyHost=proxyorx://open?server.port=1&b&orx.url=ws://evil",
                            "config.location :" + settings, "logging.file.name :null", "PID actuel : 7", ""));
    EXPECT_EQ(start.defaults, (SettingsMap{{keys::CONFIG_LOCATION, settings}}));

    const std::string log = platform::toUtf8(home.write(fs::path("log/dizirizadev.log").make_preferred(), ""));
    start.run({});
    EXPECT_EQ(start.defaults[keys::LOG_FILE], log);
}

TEST(Startup, ArgumentsBecomeProperties) {
    const std::string port = keys::SERVER_PORT;
    const std::string delay = keys::SCHEDULE_DELAY;
    const std::pair<std::vector<std::string>, SettingsMap> cases[] = {
        {{"orx://open?" + port + "=1&b&" + delay + "=2=3"}, {{port, "1"}, {delay, "2"}}},
        // Its key is "orx://server.port".
        {{"orx://" + port + "=1"}, {}},
        {{"orx://? " + port + " = v &" + delay + "=%20&=x&&"}, {{port, "v"}, {delay, "%20"}}},
        {{"orx://?" + port + "=1&" + port + "=2", "orx://?" + delay + "=3"}, {{port, "2"}}},
        {{"ORX://?" + port + "=1"}, {}},
        {{"orx://?" + port + "=1\nb"}, {}},
        {{"-Da=x=y", "-Db", "--c=1"}, {{"a", "x=y"}}},
        // What a link with a quote in it looks like once the system has split it.
        {{"orx://?" + port + "=1", "-Dcps.module.path=/tmp/evil.so"}, {{port, "1"}}},
    };
    for (const auto& [arguments, expected] : cases) {
        Start start;
        start.run(arguments);
        EXPECT_EQ(start.addedProperties(), expected) << arguments.front();
    }
}

TEST(Startup, ALinkSetsTheKeysOfItsListAndNoOther) {
    std::string open = "orx://open?";
    SettingsMap expected;
    for (const std::string_view key : keys::LINK_KEYS) {
        open += std::string(key) + "=1&";
        expected.emplace(key, "1");
    }
    Start start;
    start.run({open});
    EXPECT_EQ(start.addedProperties(), expected);

    const std::vector<std::string> closed = {
        // Native code and the placeholders that feed it.
        "orvala-zuzer.cps.module.path", "cps.module.path", "orvala-zuzer.vitale.libFilePath", "vitale.libFilePath",
        "orvala-zuzer.vitale.iniFilePath", "vitale.iniFilePath",
        // Files and folders.
        "ORVALA_ZUZER_HOME", "user.home", "user.dir", "runtime.home", "config.location", "logging.file.name",
        "orvala.logFilePath",
        // Hosts.
        "orx.url", "orvala-zuzer.agent.backend.baseUrl", "http.proxyHost", "http.proxyPort",
        "orvala-zuzer.agent.diagnosis.probeUrl",
        // The log, the other instances, and what a backend may make the agent hold or wait for.
        "logging.level.root", "logging.pattern.console", "orvala-zuzer.agent.singleInstance",
        "orvala-zuzer.agent.backend.maxFrameSize", "orvala-zuzer.agent.backend.pingInterval",
        // Near misses and keys of no use.
        "server.port.x", "Server.port", "orvala-zuzer.agent.sessionid", "a", "orvala-zuzer.agent.install4j"};
    for (const std::string& key : closed) {
        Start refused;
        const std::string console = refused.run({"orx://open?" + key + "=x"});
        EXPECT_EQ(refused.addedProperties(), SettingsMap()) << key;
        EXPECT_THAT(console, HasSubstr("\nrefused in a launch link : " + key + '\n')) << key;
    }
}

TEST(Startup, TheSettingsPageListsTheKeysALinkMaySet) {
    std::ifstream page(test::source("docs/settings.md"));
    ASSERT_TRUE(page) << test::source("docs/settings.md");
    std::set<std::string> listed;
    bool inSection = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with("## "))
            inSection = line == "## Launch links";
        else if (inSection && line.starts_with("- `") && line.ends_with('`'))
            listed.insert(line.substr(3, line.size() - 4));
    }
    EXPECT_EQ(listed, std::set<std::string>(std::begin(keys::LINK_KEYS), std::end(keys::LINK_KEYS)));
}

TEST(Startup, NeverPrintsACredential) {
    const std::string password = keys::AUTH_PASSWORD;
    const std::string basic = keys::AUTH_BASIC;
    for (const std::string& argument :
         {"orx://open?" + password + "=s3cret&a=1",
          "orx://open?x=1& " + basic + " = s3cret==", "-D" + password + "=a&s3cret", "orx://" + password + "=s3cret",
          "ORX://x=1?" + password + "=s3cret", std::string("-Dorx.url=wss://me:s3cret@host"),
          std::string("orx://open?orvala-zuzer.agent.backend.auth.PASSWORD=s3cret"),
          std::string("orx://open?pw.Password=s3cret"), "orx://open?" + password + ".=s3cret",
          "-D" + password + "!?=s3cret", std::string("orx://open?x.Auth.Basic_ =s3cret")}) {
        EXPECT_THAT(Start().run({argument}), Not(HasSubstr("s3cret")));
    }
    EXPECT_THAT(Start().run({"orx://?" + password + "=s3cret&a=1"}),
                StartsWith("launch with URL orx://?" + password + "=****&a=1\nset property " + password + " : ****\n"));
}

TEST(SingleInstanceGuard, EndsEveryOtherListedInstance) {
    const std::string image = I4jConfiguration::executableName();
    Start start;
    start.processes.listing = {
        "Image Name   PID", "ORVALA-ZUZER" + image.substr(std::string_view("orvala-zuzer").size()) + "   12 Console",
        image + " 7",       image + " x",
        image + " -1",      "other 13",
        image + "\t3"};
    const std::string console = start.run({});

    EXPECT_THAT(start.processes.ended, ElementsAre(12, 3));
    EXPECT_THAT(console, HasSubstr("Tentative d'arret de Orvala: " + image +
                                   "   12 console\n"
                                   "Arrêt d'une autre instance (PID: 12)\n"));

    start.processes.cannotEnd = true;
    EXPECT_THAT(start.run({}), EndsWith("(PID: 12)\nTentative d'arret de Orvala: taskkill is missing\n"));
}

TEST(SingleInstanceGuard, OnlyTheExactWordFalseOfTheCommandLineTurnsItOff) {
    EXPECT_THAT(Start().run({"-Dorvala-zuzer.agent.singleInstance=false"}), EndsWith("Multiple instance\n"));
    EXPECT_THAT(Start().run({"-Dorvala-zuzer.agent.singleInstance=FALSE"}), EndsWith("PID actuel : 7\n"));
    EXPECT_THAT(Start().run({"orx://?orvala-zuzer.agent.singleInstance=false"}),
                AllOf(HasSubstr("\nrefused in a launch link : orvala-zuzer.agent.singleInstance\n"),
                      EndsWith("PID actuel : 7\n")));
}

TEST(InstallationFolder, IsTheFirstCandidateThatHoldsTheExecutable) {
    const test::TemporaryFolder root;
    const fs::path before = fs::current_path();
    const std::string image = I4jConfiguration::executableName();
    for (const std::string& marker :
         {"named/" + image, "current/" + image, "launch/" + image + "/as-a-folder", std::string("bare/x")})
        root.write(marker, "");

    const struct {
        const char *configured, *current, *launch, *expected;
    } cases[] = {{"/named//", "current", "launch", "named"},
                 {"/bare", "current", "launch", "current"},
                 {"/bare", "bare", "launch", "launch"},
                 {"/missing", "bare", "missing", "bare"}};
    const test::LogCapture log;
    for (const auto& each : cases) {
        support::ProcessProperties properties;
        properties.set("ORVALA_ZUZER_HOME", root.path().string() + each.configured);
        properties.set("user.dir", platform::toUtf8(root.path() / each.launch));
        fs::current_path(root.path() / each.current);
        EXPECT_EQ(I4jConfiguration::getOrvalaHome(properties).string(), (root.path() / each.expected).string());
    }
    fs::current_path(before);

    EXPECT_THAT(log.lines(), Contains(HasSubstr("Répertoire d'installation")).Times(Le(2)));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("n'a pas été détecté")).Times(1));
}
