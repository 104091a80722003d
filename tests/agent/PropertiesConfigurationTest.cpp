#include "agent/configuration/PropertiesConfiguration.h"
#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "common/TestSupport.h"
#include "platform/Files.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using namespace agent;
using namespace testing;
using platform::readFile;

namespace {

/// The rules of one system, whichever runs the tests.
const platform::OperatingSystem LINUX{"Linux"};

struct PropertiesConfigurationTest : Test {
    test::TemporaryFolder folder;
    std::string home = platform::toUtf8(folder.path());
    test::LogCapture log;

    /// The middleware in its default places under `installation`.
    void install(const std::string& installation = ".") const {
        for (const char* file : {"santesocial/cps/libcps3_pkcs11_lux.so", "santesocial/api_lec/libapileclux64.so",
                                 "santesocial/api_lec/api_lec.ini"})
            folder.write(fs::path(installation) / file, "");
    }
};

} // namespace

TEST_F(PropertiesConfigurationTest, DefaultPathsOfEachSystem) {
    const auto paths = [](platform::OperatingSystem system) {
        const PropertiesConfiguration configuration(std::move(system));
        return std::vector{configuration.getCpsLibName(), configuration.getApiLecLibName(),
                           configuration.getLogPath("H")};
    };
    EXPECT_THAT(paths({"Windows 10", true}),
                ElementsAre(R"(\santesocial\cps\cps3_pkcs11_w32.dll)", R"(\santesocial\api_lec\api_lec.dll)",
                            R"(H\log\dizirizadev.log)"));
    EXPECT_THAT(paths({"Windows 11", false}), ElementsAre(EndsWith("w64.dll"), EndsWith("api_lec64.dll"), _));
    EXPECT_THAT(paths({"Mac OS X", false}), ElementsAre(EndsWith("_osx.dylib"), EndsWith("/libapi_lec.dylib"), _));
}

TEST_F(PropertiesConfigurationTest, FillsOnlyTheEmptyKeysWhoseDefaultFileExists) {
    folder.write(I4jConfiguration::executableName(), "");
    folder.write("santesocial/cps/libcps3_pkcs11_lux.so", "");
    const std::string module = home + "/santesocial/cps/libcps3_pkcs11_lux.so";
    folder.write("santesocial/api_lec/api_lec.ini", "");
    support::ProcessProperties properties;
    properties.set("ORVALA_ZUZER_HOME", home);
    properties.set("vitale.iniFilePath", " ");
    properties.set(keys::LOG_FILE, "");
    Settings settings = Settings::load(properties, {});

    PropertiesConfiguration(LINUX).onApplicationEvent(settings);

    EXPECT_EQ(settings.find(keys::CPS_MODULE_PATH), module);
    EXPECT_EQ(settings.find(keys::VITALE_LIB_FILE_PATH), "");
    EXPECT_EQ(settings.find(keys::VITALE_INI_FILE_PATH), " ");
    EXPECT_EQ(settings.find(keys::LOG_FILE), home + "/log/dizirizadev.log");
    EXPECT_EQ(properties.get(keys::RUNTIME_HOME), platform::toUtf8(folder.path() / "jre"));
    EXPECT_THAT(log.lines(),
                Contains("WARN WARN : " + platform::toUtf8(folder.path() / "application.yml") + " not found."));
}

TEST_F(PropertiesConfigurationTest, RewritesThePlaceholdersAndNoOtherByte) {
    const auto yaml = [](std::string cps, std::string lib, std::string ini, std::string logFile) {
        return "# caf\xe9\r\na: " + cps + "\r\nb: " + cps + "\r\nc: " + lib + "\r\nd: " + ini + "\r\ne: " + logFile +
               "\r\nf: ${orx.url:x}";
    };
    const fs::path file =
        folder.write("application.yml", yaml("${cps.module.path:}", "${vitale.libFilePath:}", "${vitale.iniFilePath:}",
                                             "${orvala.logFilePath:./log/dizirizadev.log}"));
    install();
    PropertiesConfiguration(LINUX).updateApplicationYml(home);

    EXPECT_EQ(readFile(file),
              yaml(home + "/santesocial/cps/libcps3_pkcs11_lux.so", home + "/santesocial/api_lec/libapileclux64.so",
                   home + "/santesocial/api_lec/api_lec.ini", home + "/log/dizirizadev.log"));

    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(file, longAgo);
    PropertiesConfiguration(LINUX).updateApplicationYml(home);

    EXPECT_LT(fs::last_write_time(file), longAgo + std::chrono::minutes(1));
    EXPECT_THAT(log.lines(), Contains(StartsWith("INFO INFO : cpsPath ")).Times(2));
    EXPECT_THAT(log.lines(), Contains("INFO INFO : application yaml updated").Times(1));
}

TEST_F(PropertiesConfigurationTest, WindowsPathsSurviveEveryQuotingStyle) {
    home += "/l'agent";
    folder.write(R"(l'agent\santesocial\cps\cps3_pkcs11_w64.dll)", "");
    const fs::path file = folder.write(
        "l'agent/application.yml", "a: \"${cps.module.path:}\"\nb: '${cps.module.path:}'\nc: ${cps.module.path:}\n");
    PropertiesConfiguration({"Windows 11", false}).updateApplicationYml(home);

    EXPECT_THAT(SettingsFile::read(platform::toUtf8(file)).values,
                AllOf(SizeIs(3), Each(Pair(_, home + R"(\santesocial\cps\cps3_pkcs11_w64.dll)"))));
}

TEST_F(PropertiesConfigurationTest, ARewriteThatCannotSucceedLeavesTheFileWhole) {
    if (!test::FullDisk::SUPPORTED)
        GTEST_SKIP() << "no way here to fill the disk of one process";
    const std::string yaml = "a: ${cps.module.path:}\n";
    install();
    install("poste #2");
    const fs::path onFullDisk = folder.write("application.yml", yaml);
    {
        const test::FullDisk disk(yaml.size());
        PropertiesConfiguration().updateApplicationYml(home);
    }
    const fs::path wouldBecomeAComment = folder.write("poste #2/application.yml", yaml);
    PropertiesConfiguration().updateApplicationYml(home + "/poste #2");

    EXPECT_EQ(readFile(onFullDisk), yaml);
    EXPECT_EQ(readFile(wouldBecomeAComment), yaml);
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith("ERROR ERROR : cannot write"), HasSubstr("is left as it is")));
}

TEST_F(PropertiesConfigurationTest, AFilePastTheBoundIsLeftAsItIs) {
    install();
    const std::string yaml = "a: ${cps.module.path:}\n" + std::string(platform::MAX_SETTINGS_FILE_SIZE, '#');
    const fs::path file = folder.write("application.yml", yaml);
    PropertiesConfiguration().updateApplicationYml(home);
    EXPECT_EQ(readFile(file), yaml);
    EXPECT_THAT(log.lines(), Contains(HasSubstr("application.yml is larger than 1 MiB")));
}

TEST_F(PropertiesConfigurationTest, ALinkThatAnotherUserCanChangeDirectsNoWriteNorRemoval) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and links";
#else
    const std::string yaml = "d: ${orvala.logFilePath:./log/dizirizadev.log}\n";
    const fs::path target = folder.write("elsewhere/secret.yml", yaml);
    const fs::path old = folder.write("elsewhere/secret.yml.Ab12Cd", "old");
    fs::last_write_time(old, platform::processStartTime() - std::chrono::minutes(1));
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    fs::create_symlink(target, shared / "application.yml");
    fs::permissions(shared, fs::perms::all);

    PropertiesConfiguration(LINUX).updateApplicationYml(home + "/shared");

    EXPECT_EQ(readFile(target), yaml);
    EXPECT_EQ(readFile(old), "old");
    EXPECT_THAT(log.lines(), Contains("ERROR ERROR : cannot write " + home +
                                      "/shared/application.yml, a link that another user can change: "
                                      "Operation not permitted"));
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("Removed"))));
#endif
}

TEST_F(PropertiesConfigurationTest, KeepsThePlaceholderOfEveryFileThatIsNotThere) {
    const std::string yaml = "a: ${cps.module.path:}\nb: ${vitale.libFilePath:}\nc: ${vitale.iniFilePath:}\n"
                             "d: ${orvala.logFilePath:./log/dizirizadev.log}\n";
    const fs::path file = folder.write("application.yml", yaml);
    folder.write("santesocial/cps/libcps3_pkcs11_lux.so", "");
    const std::string module = home + "/santesocial/cps/libcps3_pkcs11_lux.so";

    PropertiesConfiguration(LINUX).updateApplicationYml(home);

    EXPECT_EQ(readFile(file), "a: " + module +
                                  "\nb: ${vitale.libFilePath:}\nc: ${vitale.iniFilePath:}\n"
                                  "d: " +
                                  home + "/log/dizirizadev.log\n");
    EXPECT_THAT(log.lines(),
                IsSupersetOf(std::vector<std::string>{"INFO INFO : ${vitale.libFilePath:} is kept: " + home +
                                                          "/santesocial/api_lec/libapileclux64.so does not exist",
                                                      "INFO INFO : ${vitale.iniFilePath:} is kept: " + home +
                                                          "/santesocial/api_lec/api_lec.ini does not exist",
                                                      "INFO INFO : application yaml updated"}));
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("${cps.module.path:} is kept"))));
}

TEST_F(PropertiesConfigurationTest, RemovesOnlyTheLeftoversOfItsOwnRewritesFromEarlierStarts) {
    const auto earlier = platform::processStartTime() - std::chrono::minutes(1);
    // What replaceFile appends: six letters or digits.
    const std::pair<const char*, bool> cases[] = {
        {"application.yml.a1B2c3", true},   {"application.yml.ZZZZZZ", true},  {"application.yml.a1B2c", false},
        {"application.yml.a1B2c3d", false}, {"application.yml.a1-2c3", false}, {"application.yml.bak", false},
        {"application.yml.4242", false},    {"other.yml.a1B2c3", false},       {"sub/application.yml.a1B2c3", false}};
    for (const auto& [name, removed] : cases)
        fs::last_write_time(folder.write(name, "x"), earlier);
    const fs::path duringThisStart = folder.write("application.yml.654321", "x");
    fs::create_directory(folder.path() / "application.yml.123457");
    std::error_code unsupported; // Wine sets no time on a folder.
    fs::last_write_time(folder.path() / "application.yml.123457", earlier, unsupported);

    // Without the file itself, a leftover may be all that is left of it.
    PropertiesConfiguration().updateApplicationYml(home);
    for (const auto& [name, removed] : cases)
        EXPECT_TRUE(fs::exists(folder.path() / name)) << name;

    folder.write("application.yml", "a: b\n");
    PropertiesConfiguration().updateApplicationYml(home);

    for (const auto& [name, removed] : cases)
        EXPECT_EQ(fs::exists(folder.path() / name), !removed) << name;
    EXPECT_TRUE(fs::exists(duringThisStart));
    EXPECT_TRUE(fs::exists(folder.path() / "application.yml.123457"));
    EXPECT_THAT(log.lines(),
                Contains(StartsWith("INFO Removed " + platform::toUtf8(folder.path() / "application.yml."))).Times(2));
}
