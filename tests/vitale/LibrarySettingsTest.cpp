#include "common/TestSupport.h"
#include "vitale/internal/ApiLecIni.h"
#include "vitale/internal/SystemUtils.h"

#include <gtest/gtest.h>

using namespace vitale::internal;
using platform::OperatingSystem;

namespace {

const OperatingSystem WINDOWS{"Windows 11"};
const OperatingSystem LINUX{"Linux"};

} // namespace

TEST(SystemUtils, KnowsTheDefaultPlacesOfEachSystem) {
    const test::ScopedEnvironment programs("PROGRAMFILES", "P:");
    const test::ScopedEnvironment profile("ALLUSERSPROFILE", "A:");
    SystemUtils::setPath("");
    const std::tuple<OperatingSystem, std::string, std::string> cases[] = {
        {WINDOWS, R"(P:\santesocial\api_lec\api_lec64.dll)", R"(A:\santesocial\api_lec64\)"},
        {{"Windows 7", true}, R"(P:\santesocial\api_lec\api_lec.dll)", R"(A:\santesocial\api_lec\)"},
        {LINUX, "/opt/santesocial/api_lec/lib/libapileclux64.so", "/etc/opt/santesocial/api_lec/"},
        {{"Linux", true}, "/opt/santesocial/api_lec/lib/libapileclux.so", "/etc/opt/santesocial/api_lec/"},
        {{"Mac OS X"}, "/usr/local/lib/libapi_lec.dylib", "/Library/Application Support/santesocial/apilec/"},
        {{"SunOS"}, "api_lec.so", "/etc/opt/santesocial/api_lec/"},
    };
    for (const auto& [system, library, folder] : cases) {
        EXPECT_EQ(SystemUtils::getLibPath(system), library);
        EXPECT_EQ(SystemUtils::getModulePath(system), folder);
    }
    EXPECT_THROW(SystemUtils::getModulePath({"Plan 9"}), vitale::VitaleException);
}

TEST(SystemUtils, CompletesTheConfiguredPaths) {
    const std::pair<std::string, std::string> libraries[] = {
        {"api", "api.dll"}, {"api.dll", "api.dll"}, {"api.DLL", "api.DLL.dll"}, {R"(a.dll\api)", R"(a.dll\api)"}};
    for (const auto& [configured, library] : libraries) {
        SystemUtils::setPath(configured);
        EXPECT_EQ(SystemUtils::getLibPath(WINDOWS), library);
    }
    const std::tuple<OperatingSystem, std::string, std::string> folders[] = {
        {WINDOWS, R"(C:\lec\api_lec.ini)", R"(C:\lec\)"},
        {WINDOWS, "C:/lec/api_lec.ini", "C:/lec/"},
        {WINDOWS, R"(C:\lec\)", R"(C:\lec\)"},
        {WINDOWS, R"(C:\prog.d\lec)", R"(C:\prog.d\)"},
        {WINDOWS, "api_lec.ini", ""},
        {LINUX, R"(/lec/a\b.ini)", "/lec/"}};
    for (const auto& [system, configured, folder] : folders)
        EXPECT_EQ(SystemUtils::toModulePath(configured, system), folder);
}

TEST(ApiLecIni, ChangesOnlyTheModeAndTheReaders) {
    const ApiLecIni settings{.flipFlop = true, .vitaleReader = "V $1\\", .cpsReader = "C\r\n[x]\x7F"};
    const std::pair<std::string, std::string> cases[] = {
        {"Mode=CPS_EN_LIGNE\n;Mode=CPS_EN_LIGNE", "Mode=FLIP_FLOP\n;Mode=FLIP_FLOP"},
        {"Ressource_Vitale=old\r\n\r\n[next]\r\n", "Ressource_Vitale=V $1\\\r\n[next]\r\n"},
        {"; Ressource_CPS=a\nRessource_CPS=b", "; Ressource_CPS=C[x]\r\nRessource_CPS=C[x]\r\n"},
        {"caf\xE9\n\nMode = CPS_EN_LIGNE", "caf\xE9\n\nMode = CPS_EN_LIGNE"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(settings.applyTo(before), after);
    EXPECT_EQ(ApiLecIni{}.applyTo("Mode=FLIP_FLOP"), "Mode=CPS_EN_LIGNE");
}
