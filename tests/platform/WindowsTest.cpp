// The Windows side, on the system's own calls and environment: it runs under Wine here.

#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "agent/configuration/PropertiesConfiguration.h"
#include "agent/system/SingleInstanceGuard.h"
#include "cps/CardFixture.h"
#include "cps/internal/SystemUtils.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/SharedLibrary.h"
#include "vitale/VitaleFactory.h"
#include "vitale/internal/ApiLecIni.h"
#include "vitale/internal/SystemUtils.h"
#include "vitale/providers/DialogProviderConsole.h"
#include "vitale/providers/NoDialogProvider.h"

#include <fstream>
#include <gmock/gmock.h>
#include <random>
#include <sstream>
#include <windows.h>

namespace fs = std::filesystem;
using namespace test;
using testing::HasSubstr;

namespace {

std::string variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return platform::toUtf8(value);
}

/// A per-user installation under a user folder whose name is outside ASCII (and outside some ANSI code pages).
struct AccentedHome {
    AccentedHome() {
        fs::create_directories(home);
        std::ofstream(home / "orvala-zuzer.exe") << "MZ";
    }
    ~AccentedHome() {
        std::error_code ignored;
        fs::remove_all(home.parent_path(), ignored);
    }
    std::string text() const { return platform::toUtf8(home); }
    /// Copies a file to the place that a default path names, under the installation folder.
    fs::path install(const fs::path& from, const std::string& defaultPath) const {
        const fs::path to = platform::toPath(text() + defaultPath);
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }

    const fs::path home = fs::path(L"C:\\users\\H\u00e9l\u00e8ne \u0141\u00f3d\u017a") /
                          ("Orvala " + std::to_string(std::random_device()())) / "Orvala-zuzer";
};

} // namespace

TEST(WindowsDefaults, ComeFromTheSystemWithTheirSixtyFourBitNames) {
    const auto& system = platform::OperatingSystem::current();
    EXPECT_TRUE(system.isWindows());
    // Wine on this machine runs 64-bit programs only: the 32-bit names are tested on values, not here.
    EXPECT_FALSE(system.is32Bit);
    EXPECT_EQ(system.libraryExtension(), "dll");

    const std::string windows = variable(L"WINDIR");
    const std::string programs = variable(L"PROGRAMFILES");
    const std::string everyone = variable(L"ALLUSERSPROFILE");
    ASSERT_THAT((std::vector{windows, programs, everyone}), testing::Each(testing::StartsWith("C:\\")));
    EXPECT_EQ(cps::internal::SystemUtils().getLibPath(std::nullopt), windows + R"(\System32\cps3_pkcs11_w64.dll)");
    vitale::internal::SystemUtils::setPath("");
    EXPECT_EQ(vitale::internal::SystemUtils::getLibPath(system), programs + R"(\santesocial\api_lec\api_lec64.dll)");
    EXPECT_EQ(vitale::internal::SystemUtils::getModulePath(system), everyone + R"(\santesocial\api_lec64\)");

    const agent::PropertiesConfiguration configuration;
    EXPECT_EQ(configuration.getCpsLibName(), R"(\santesocial\cps\cps3_pkcs11_w64.dll)");
    EXPECT_EQ(configuration.getApiLecLibName(), R"(\santesocial\api_lec\api_lec64.dll)");
    EXPECT_EQ(configuration.getApiLecIniName(), R"(\santesocial\api_lec\api_lec.ini)");
    EXPECT_EQ(configuration.getLogPath(R"(C:\Orvala)"), R"(C:\Orvala\log\dizirizadev.log)");

    EXPECT_EQ(platform::userHome(), platform::toPath(variable(L"USERPROFILE")));
    EXPECT_EQ(agent::I4jConfiguration::executableName(), "orvala-zuzer.exe");
    const fs::path executable = platform::executablePath();
    EXPECT_EQ(executable.extension(), ".exe");
    EXPECT_TRUE(fs::is_regular_file(executable));
}

TEST(WindowsInstallation, IsFoundByEachCandidateUnderAnAccentedUserFolder) {
    const AccentedHome installation;
    const fs::path elsewhere = installation.home.parent_path();
    const auto homeWith = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
        support::ProcessProperties properties;
        for (const auto& [key, value] : pairs)
            properties.set(key, value);
        return agent::I4jConfiguration::getOrvalaHome(properties);
    };
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere);
    EXPECT_EQ(homeWith({{agent::I4jConfiguration::ORVALA_ZUZER_HOME, installation.text()}}), installation.home);
    EXPECT_EQ(homeWith({{agent::keys::USER_DIR, installation.text()}}), installation.home);
    EXPECT_EQ(homeWith({}), elsewhere);
    fs::current_path(installation.home);
    EXPECT_EQ(homeWith({}), installation.home);
    fs::current_path(before);
}

TEST(WindowsInstallation, RewritesItsSettingsAndLogsUnderAnAccentedUserFolder) {
    const AccentedHome installation;
    const std::string home = installation.text();
    const fs::path yml = installation.home / "application.yml";
    platform::replaceFile(yml, "orvala-zuzer:\r\n  cps:\r\n    module:\r\n      path: ${cps.module.path:}\r\n"
                               "logging:\r\n  file:\r\n    name: ${orvala.logFilePath:./log/dizirizadev.log}\r\n");
    agent::PropertiesConfiguration().updateApplicationYml(home);
    EXPECT_EQ(platform::readFile(yml), "orvala-zuzer:\r\n  cps:\r\n    module:\r\n      path: " + home +
                                           R"(\santesocial\cps\cps3_pkcs11_w64.dll)" +
                                           "\r\nlogging:\r\n  file:\r\n    name: " + home +
                                           R"(\log\dizirizadev.log)" + "\r\n");

    const fs::path log = platform::toPath(agent::PropertiesConfiguration().getLogPath(home));
    fs::create_directories(log.parent_path());
    support::logging::openFile(log, "%msg%n");
    support::Logger("WindowsTest").info("écrit dans {}", home);
    EXPECT_EQ(platform::readFile(log), "écrit dans " + home + "\n");
}

TEST(WindowsLibraries, AreLoadedFromAnAccentedFolderAndServeEveryCardOperation) {
    const AccentedHome installation;
    const agent::PropertiesConfiguration configuration;
    const fs::path module = installation.install(CpsSimulator::modulePath(), configuration.getCpsLibName());
    const fs::path library = installation.install(READER_SIMULATOR, configuration.getApiLecLibName());
    for (const auto& file : fs::directory_iterator(READER_SIMULATOR_DATA))
        fs::copy_file(file.path(), library.parent_path() / file.path().filename());

    // The CPS card through the module's copy: login, card read, both signatures.
    const CpsSimulator simulator;
    const auto user = std::make_shared<ScriptedUser>();
    const auto facade = cps::CpsFactory::create(platform::toUtf8(module), user);
    ASSERT_NE(facade, nullptr) << testing::PrintToString(user->shown);
    facade->setPin(support::Secret("1234"));
    EXPECT_TRUE(facade->isLogged());
    const cps::CpsCardInfo card = facade->readInfo(false);
    EXPECT_FALSE(support::toString(card).empty());
    const support::Bytes data = support::toBytes("ordonnance");
    EXPECT_TRUE(verifies(facade->getSignatureCertificate(), SIGNATURE, data, facade->sign(SIGNATURE, data)));
    EXPECT_TRUE(verifies(facade->getAuthenticationCertificate(), AUTHENTIFICATION, data,
                         facade->sign(AUTHENTIFICATION, data)));

    // The Vitale card through the reader library's copy, its settings beside it: the three reads.
    const ScopedEnvironment description("ORVALA_READER_SIMULATOR", std::nullopt);
    const auto context = vitale::VitaleFactory::createWithContext(
        platform::toUtf8(library), installation.text() + configuration.getApiLecIniName(), "",
        std::make_shared<vitale::providers::NoDialogProvider>());
    ASSERT_NE(context.vitaleFacade, nullptr);
    vitale::VitaleFacade& vitaleFacade = *context.vitaleFacade;
    EXPECT_EQ(vitaleFacade.readVitaleWithoutCps(false).status, vitale::model::Acknowledge::Status::OK);
    EXPECT_EQ(vitaleFacade.readVitaleDonneesIdentification(false).status, vitale::model::Acknowledge::Status::OK);
    vitaleFacade.setPin(support::Secret("1234"));
    EXPECT_EQ(vitaleFacade.readVitale(false).status, vitale::model::Acknowledge::Status::OK);
}
