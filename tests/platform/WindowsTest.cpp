// The Windows side, on the system's own calls and environment: it runs under Wine here.

// For the pseudo-console, which Windows 10 1809 brought.
#define _WIN32_WINNT 0x0A00
// Has to stand before the first include that reaches windows.h: the SDK headers decide from these
// two macros whether CreatePseudoConsole and HPCON are declared.
#define NTDDI_VERSION 0x0A000006

#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "agent/configuration/PropertiesConfiguration.h"
#include "agent/system/SingleInstanceGuard.h"
#include "cps/CardFixture.h"
#include "cps/internal/SystemUtils.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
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
#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using namespace test;
using testing::HasSubstr;

namespace {

// Asks through the wide call and converts to UTF-8, so that no character is lost to the ANSI code
// page. The call returns the length without the terminator, which cuts the buffer to the value; an
// unset variable gives 0 and so an empty string.
std::string variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return platform::toUtf8(value);
}

/// Outside ASCII and outside Windows-1252, the ANSI code page of French systems, which the narrow C runtime uses.
const std::wstring POLISH_USER = L"\u0141\u00f3d\u017a H\u00e9l\u00e8ne";
/// Outside ASCII, but within Windows-1252: the reader library takes its folder in that code page.
const std::wstring FRENCH_USER = L"H\u00e9l\u00e8ne";

/// A per-user installation under a user folder of that name.
struct AccentedHome {
    // The random number in the middle folder keeps two installations of the same user apart, also
    // between runs.
    explicit AccentedHome(const std::wstring& user = POLISH_USER)
        : home(fs::path(L"C:\\users") / user / ("Orvala " + std::to_string(std::random_device()())) / "Orvala-zuzer") {
        fs::create_directories(home);
        std::ofstream(home / "orvala-zuzer.exe") << "MZ";
    }
    // Removes the numbered folder one level above home, but leaves the user folder. Errors go into
    // a code because a destructor must not throw.
    ~AccentedHome() {
        std::error_code ignored;
        fs::remove_all(home.parent_path(), ignored);
    }
    std::string text() const { return platform::toUtf8(home); }
    /// Copies a file to the place that a default path names, under the installation folder.
    fs::path install(const fs::path& from, const std::string& defaultPath) const {
        // The default paths begin with a backslash, so they are joined as text: the path operator
        // / would take such a path as rooted and drop the installation folder.
        const fs::path to = platform::toPath(text() + defaultPath);
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }

    const fs::path home;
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
    // The expected paths below are built from these three, so the test stops here if one is unset
    // and therefore empty.
    ASSERT_THAT((std::vector{windows, programs, everyone}), testing::Each(testing::StartsWith("C:\\")));
    EXPECT_EQ(cps::internal::SystemUtils().getLibPath(std::nullopt), windows + R"(\System32\cps3_pkcs11_w64.dll)");
    // The setter is static, so what it sets outlives a test; it is given a known state before the
    // two getters are asked.
    vitale::internal::SystemUtils::setPath("");
    EXPECT_EQ(vitale::internal::SystemUtils::getLibPath(system), programs + R"(\santesocial\api_lec\api_lec64.dll)");
    EXPECT_EQ(vitale::internal::SystemUtils::getModulePath(system), everyone + R"(\santesocial\api_lec64\)");

    const agent::PropertiesConfiguration configuration;
    // The configuration's library names start at the installation folder, unlike the system paths
    // above; getLogPath is given the folder and returns the whole path.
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

TEST(WindowsDefaults, LaunchArgumentsComeFromTheWideCommandLine) {
    // As ctest started this program; the narrow ones of main are in the ANSI code page.
    const std::vector<std::string> arguments = platform::launchArguments(0, nullptr);
    // The expected argument is built from the name of the running test, so this holds when the
    // program was started with a filter for this one test, and fails in a run of the whole
    // program.
    EXPECT_THAT(arguments,
                testing::Contains(
                    "--gtest_filter=" + std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                    '.' + testing::UnitTest::GetInstance()->current_test_info()->name()));
}

TEST(WindowsInstallation, IsFoundByEachCandidateUnderAnAccentedUserFolder) {
    const AccentedHome installation;
    // The parent folder holds no orvala-zuzer.exe, which makes it a place outside the installation
    // that still has the accented name in its path.
    const fs::path elsewhere = installation.home.parent_path();
    const auto homeWith = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
        support::ProcessProperties properties;
        for (const auto& [key, value] : pairs)
            properties.set(key, value);
        return agent::I4jConfiguration::getOrvalaHome(properties);
    };
    const fs::path before = fs::current_path();
    // The current folder leaves the installation first, so that in the next two checks the home
    // can come from the property alone.
    fs::current_path(elsewhere);
    EXPECT_EQ(homeWith({{agent::I4jConfiguration::ORVALA_ZUZER_HOME, installation.text()}}), installation.home);
    EXPECT_EQ(homeWith({{agent::keys::USER_DIR, installation.text()}}), installation.home);
    // Without either property the current folder is the answer, here the one outside and below the
    // installation itself.
    EXPECT_EQ(homeWith({}), elsewhere);
    fs::current_path(installation.home);
    EXPECT_EQ(homeWith({}), installation.home);
    // Windows does not remove a folder that is a process's current one, so it is left before the
    // destructor of the installation runs.
    fs::current_path(before);
}

TEST(WindowsInstallation, RewritesItsSettingsAndLogsUnderAnAccentedUserFolder) {
    const AccentedHome installation;
    const std::string home = installation.text();
    const fs::path yml = installation.home / "application.yml";
    // Both values are placeholders with a default after the colon; the line ends are CRLF, which
    // the rewrite has to keep.
    platform::replaceFile(yml, "orvala-zuzer:\r\n  cps:\r\n    module:\r\n      path: ${cps.module.path:}\r\n"
                               "logging:\r\n  file:\r\n    name: ${orvala.logFilePath:./log/dizirizadev.log}\r\n");
    fs::create_directories(installation.home / "santesocial" / "cps");
    // An empty file in the module's default place; the settings are then expected to name its full
    // path.
    platform::replaceFile(installation.home / "santesocial" / "cps" / "cps3_pkcs11_w64.dll", "");
    agent::PropertiesConfiguration().updateApplicationYml(home);
    // Both placeholders have given way to full paths under the accented folder, in UTF-8, and the
    // keys, indentation and line ends around them are as before.
    EXPECT_EQ(platform::readFile(yml), "orvala-zuzer:\r\n  cps:\r\n    module:\r\n      path: " + home +
                                           R"(\santesocial\cps\cps3_pkcs11_w64.dll)" +
                                           "\r\nlogging:\r\n  file:\r\n    name: " + home + R"(\log\dizirizadev.log)" +
                                           "\r\n");

    const fs::path log = platform::toPath(agent::PropertiesConfiguration().getLogPath(home));
    fs::create_directories(log.parent_path());
    support::logging::openFile(log, "%msg%n");
    support::Logger("WindowsTest").info("écrit dans {}", home);
    // The system's line end, as in every log file of the system.
    EXPECT_EQ(platform::readFile(log), "écrit dans " + home + "\r\n");
}

TEST(WindowsLibraries, AreLoadedFromAnAccentedFolderAndServeEveryCardOperation) {
    // The Polish name would not do here, since its first letter has no place in Windows-1252.
    const AccentedHome installation(FRENCH_USER);
    const agent::PropertiesConfiguration configuration;
    const fs::path module = installation.install(CpsSimulator::modulePath(), configuration.getCpsLibName());
    const fs::path library = installation.install(READER_SIMULATOR, configuration.getApiLecLibName());
    // The data files of the reader simulator go beside the copied library, where its settings are
    // looked for below.
    for (const auto& file : fs::directory_iterator(READER_SIMULATOR_DATA))
        fs::copy_file(file.path(), library.parent_path() / file.path().filename());

    // The CPS card through the module's copy: login, card read, both signatures.
    const CpsSimulator simulator;
    const auto user = std::make_shared<ScriptedUser>();
    const auto facade = cps::CpsFactory::create(platform::toUtf8(module), user);
    // A null facade ends the test with the messages that the scripted user was shown, which say
    // why the module was not taken.
    ASSERT_NE(facade, nullptr) << testing::PrintToString(user->shown);
    facade->setPin(support::Secret("1234"));
    EXPECT_TRUE(facade->isLogged());
    const cps::CpsCardInfo card = facade->readInfo(false);
    EXPECT_FALSE(support::toString(card).empty());
    const support::Bytes data = support::toBytes("ordonnance");
    // Each signature is checked with the certificate for the same use, so a mix-up of the
    // signature and authentication keys would show.
    EXPECT_TRUE(verifies(facade->getSignatureCertificate(), SIGNATURE, data, facade->sign(SIGNATURE, data)));
    EXPECT_TRUE(
        verifies(facade->getAuthenticationCertificate(), AUTHENTIFICATION, data, facade->sign(AUTHENTIFICATION, data)));

    // The Vitale card through the reader library's copy, its settings beside it: the three reads.
    const ScopedEnvironment description("ORVALA_READER_SIMULATOR", std::nullopt);
    const auto context = vitale::VitaleFactory::createWithContext(
        platform::toUtf8(library), installation.text() + configuration.getApiLecIniName(), "",
        std::make_shared<vitale::providers::NoDialogProvider>());
    ASSERT_NE(context.vitaleFacade, nullptr);
    vitale::VitaleFacade& vitaleFacade = *context.vitaleFacade;
    // Reports the code and message of an error as a test failure, then answers by the card alone:
    // an acknowledgement with neither error nor card counts as no success.
    const auto succeeds = [](const vitale::model::Acknowledge& ack) {
        EXPECT_FALSE(ack.error) << ack.error->codeErreur.name << ' ' << support::orNull(ack.error->message);
        return ack.cardVitale.has_value();
    };
    EXPECT_TRUE(succeeds(vitaleFacade.readVitaleWithoutCps(false)));
    EXPECT_TRUE(succeeds(vitaleFacade.readVitaleDonneesIdentification(false)));
    // The two reads above have to work before any PIN is given to this facade; the full read comes
    // after it.
    vitaleFacade.setPin(support::Secret("1234"));
    EXPECT_TRUE(succeeds(vitaleFacade.readVitale(false)));
}

TEST(WindowsLibraries, AMissingOneOrOneWithoutItsEntryPointGivesTheLoadError) {
    const TemporaryFolder folder;
    const std::string missing = platform::toUtf8(folder.path() / "cps3_pkcs11_w64.dll");
    // The message has to contain the path, since the system's own reason does not tell which
    // library was meant.
    EXPECT_THAT([&] { platform::SharedLibrary{platform::toPath(missing)}; },
                testing::Throws<std::system_error>(testing::Property(&std::system_error::what, HasSubstr(missing))));

    // Each simulator lacks the other's entry points.
    for (const std::string& module : {missing, std::string(READER_SIMULATOR)}) {
        // A file that is not there and a library without the expected functions end alike for the
        // user: no facade, and a single message with the path.
        const auto user = std::make_shared<ScriptedUser>();
        const auto context = cps::CpsFactory::createWithContext(module, user);
        EXPECT_EQ(context.cpsFacade, nullptr);
        EXPECT_EQ(user->shown, Texts{"Erreur lors du chargement du module " + module + "."});
    }
    const TemporaryFolder settings;
    // The reader settings are really there, so the failures below can come from the library alone.
    std::filesystem::copy(READER_SIMULATOR_DATA, settings.path());
    const auto provider = std::make_shared<vitale::providers::NoDialogProvider>();
    // Here the failure leaves the factory as an exception and is compared by its text, where the
    // CPS factory above gave a null facade and told the user.
    EXPECT_EQ(failureOf([&] {
                  vitale::VitaleFactory::createWithContext(missing, platform::toUtf8(settings.path() / "api_lec.ini"),
                                                           "", provider);
              }),
              "Librairie api_lec introuvable - " + missing);
    // A library that loads but lacks a function has a message of its own. The name is checked up
    // to its Lec_ prefix, which leaves open the function that is looked up first.
    EXPECT_THAT(failureOf([&] {
                    vitale::VitaleFactory::createWithContext(
                        CpsSimulator::modulePath(), platform::toUtf8(settings.path() / "api_lec.ini"), "", provider);
                }),
                testing::StartsWith("Fonction absente de la librairie api_lec - Lec_"));
}

TEST(WindowsLibraries, OneCutShortIsRefusedByTheLoaderAndTheRefusalLoggedWithItsPath) {
    const TemporaryFolder folder;
    const std::string whole = platform::readFile(READER_SIMULATOR);
    // Keeps the first 20,000 bytes. The simulator has to be larger than that: substr would give a
    // smaller one back whole, and it would load.
    const fs::path cut = folder.write("api_lec64.dll", std::string_view(whole).substr(0, 20'000));
    const std::string path = platform::toUtf8(cut);
    // The path and the colon are fixed; the reason after them is the system's and may vary with
    // its version and language.
    EXPECT_THAT([&] { platform::SharedLibrary{cut}; },
                testing::Throws<std::system_error>(
                    testing::Property(&std::system_error::what, testing::StartsWith(path + ": "))));

    // Must exist before the factories are called, since the log lines checked at the end are those
    // of both.
    const LogCapture log;
    const auto user = std::make_shared<ScriptedUser>();
    EXPECT_EQ(cps::CpsFactory::createWithContext(path, user).cpsFacade, nullptr);
    EXPECT_EQ(user->shown, Texts{"Erreur lors du chargement du module " + path + "."});
    std::filesystem::copy(READER_SIMULATOR_DATA, folder.path());
    EXPECT_EQ(failureOf([&] {
                  vitale::VitaleFactory::createWithContext(path, platform::toUtf8(folder.path() / "api_lec.ini"), "",
                                                           std::make_shared<vitale::providers::NoDialogProvider>());
              }),
              "Librairie api_lec introuvable - " + path);
    const std::string logged = log.text();
    // The CPS factory logs its own message with the loader's as the cause. The line checked after
    // it, from the Vitale factory, begins with the path itself.
    EXPECT_THAT(logged,
                HasSubstr("ERROR Erreur lors du chargement du module " + path + ".; caused by: " + path + ": "));
    EXPECT_THAT(logged, HasSubstr("ERROR " + path + ": "));
}

namespace {

/// Their names.
std::vector<std::string> filesIn(const fs::path& folder) {
    // A directory iterator promises no order, so the names are sorted for the exact comparisons
    // with ElementsAre.
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder))
        names.push_back(platform::toUtf8(file.path().filename()));
    std::ranges::sort(names);
    return names;
}

/// Another program's handle on the file, as an editor or a virus scanner holds it.
struct OpenElsewhere {
    // The sharing flags say what others may do while this handle is open. Without
    // FILE_SHARE_DELETE the file can be neither renamed nor replaced, and without FILE_SHARE_WRITE
    // it cannot be opened for writing.
    OpenElsewhere(const fs::path& file, DWORD sharing)
        : handle(CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    }
    ~OpenElsewhere() { CloseHandle(handle); }
    // Reads from the handle and not from the path, so it shows the file that was opened even after
    // another took its name. It rewinds first and can thus be called again; it gives at most 64
    // bytes, enough for the short texts here.
    std::string read() const {
        char bytes[64];
        DWORD count = 0;
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        ReadFile(handle, bytes, sizeof bytes, &count, nullptr);
        return {bytes, count};
    }
    HANDLE handle;
};

} // namespace

TEST(WindowsRewrite, ReplacesAnExistingFileEvenWhileAnotherHandleReadsIt) {
    const AccentedHome installation;
    const fs::path file = installation.home / "application.yml";
    platform::replaceFile(file, "first");
    platform::replaceFile(file, "second");
    EXPECT_EQ(platform::readFile(file), "second");
    {
        // With all three rights shared, the replacement is allowed while the handle stays open.
        const OpenElsewhere reader(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        platform::replaceFile(file, "third");
        // The handle still sees the old text: the new content came as another file under the same
        // name and was not written into the one being read.
        EXPECT_EQ(reader.read(), "second");
    }
    EXPECT_EQ(platform::readFile(file), "third");
    // Three replacements later, no temporary file is left beside the target.
    EXPECT_THAT(filesIn(installation.home), testing::ElementsAre("application.yml", "orvala-zuzer.exe"));
}

TEST(WindowsRewrite, AFileAtTheNameOfAnEarlierTemporaryOneIsLeftAsItIs) {
    const AccentedHome installation;
    const fs::path file = installation.home / "application.yml";
    platform::replaceFile(file, "old");
    // Where the temporary file once was: after the file and the process id, predictable.
    const std::string planted = "application.yml." + std::to_string(GetCurrentProcessId());
    platform::replaceFile(installation.home / planted, "planted");

    // A temporary file under the old, predictable name would overwrite the planted one or carry it
    // away; both checks below would then fail.
    platform::replaceFile(file, "new");

    EXPECT_EQ(platform::readFile(file), "new");
    EXPECT_EQ(platform::readFile(installation.home / planted), "planted");
    EXPECT_THAT(filesIn(installation.home), testing::ElementsAre("application.yml", planted, "orvala-zuzer.exe"));
}

TEST(WindowsRewrite, AFileLockedByAnotherHandleStaysWholeAndNothingIsLeftBehind) {
    const AccentedHome installation;
    const fs::path file = installation.home / "application.yml";
    platform::replaceFile(file, "kept");
    {
        // Sharing reads alone refuses others both writing and renaming, so the replacement has to
        // fail.
        const OpenElsewhere locker(file, FILE_SHARE_READ);
        // The error has to name the file that was to be replaced, which is the one the user knows.
        EXPECT_THAT([&] { platform::replaceFile(file, "lost?"); },
                    testing::Throws<std::system_error>(
                        testing::Property(&std::system_error::what, HasSubstr(platform::toUtf8(file)))));
        // Read through the open handle and, once it is closed, through the path: the failed
        // attempt changed neither view.
        EXPECT_EQ(locker.read(), "kept");
    }
    EXPECT_EQ(platform::readFile(file), "kept");
    // Wine's ReplaceFile leaves a file of its own, named *.tmp, after this failure; ours is gone.
    EXPECT_THAT(filesIn(installation.home), testing::Not(testing::Contains(testing::StartsWith("application.yml."))));
}

TEST(WindowsRewrite, TheReaderSettingsKeepTheirLineEndsAndTheirLatinBytes) {
    const AccentedHome installation(FRENCH_USER);
    // The bytes E9 and E0 are é and à in Windows-1252 and are not valid UTF-8 where they stand, so
    // a rewrite that decoded the file as UTF-8 would damage the comments.
    const std::string original = "; r\xE9glages du poste\r\n[Lecteurs]\r\nMode=CPS_EN_LIGNE\r\n"
                                 "Ressource_Vitale=\r\nRessource_CPS=\r\n; fin \xE0 garder\r\n";
    platform::replaceFile(installation.home / "api_lec.ini", original);
    const vitale::internal::ApiLecIni settings{.flipFlop = true, .vitaleReader = "Lecteur \xC9", .cpsReader = "C"};

    // The folder is handed over with its final backslash, and the settings land in the api_lec.ini
    // inside it.
    settings.writeTo(installation.text() + "\\");

    // Three values differ from the original: the mode, which flipFlop turned into FLIP_FLOP, and
    // the two reader names. Comments, section, order and CRLF are byte for byte the same, and É is
    // written as the single byte C9.
    EXPECT_EQ(platform::readFile(installation.home / "api_lec.ini"),
              "; r\xE9glages du poste\r\n[Lecteurs]\r\nMode=FLIP_FLOP\r\nRessource_Vitale=Lecteur \xC9\r\n"
              "Ressource_CPS=C\r\n; fin \xE0 garder\r\n");
    EXPECT_THAT(filesIn(installation.home), testing::ElementsAre("api_lec.ini", "orvala-zuzer.exe"));
}

namespace {

/// Wine's own tasklist prints nothing: the listing is scripted in tasklist's layout, the rest is the system's.
struct ScriptedListing final : platform::ProcessTable {
    // The real id, so that the listing can hold a line for this very process, which the guard has
    // to pass over.
    std::int64_t currentId() override { return platform::ProcessTable::system().currentId(); }
    std::vector<std::string> list(const std::string&) override { return lines; }
    // Really ends the process, which is why the guard's test starts a real one.
    void terminate(std::int64_t id) override { platform::ProcessTable::system().terminate(id); }
    bool listensOn(std::int64_t id, platform::Loopback loopback, std::uint16_t port) override {
        return platform::ProcessTable::system().listensOn(id, loopback, port);
    }

    std::vector<std::string> lines;
};

/// Another instance: this very program, running one of its disabled tests.
PROCESS_INFORMATION startInstanceRunning(const std::wstring& test) {
    // Not const, because CreateProcessW may write into the command line it is given. The quotes
    // keep a program path with spaces in one piece.
    std::wstring commandLine =
        L"\"" + platform::executablePath().wstring() + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The caller owns both handles, of the process and of its first thread, and has to close them.
    return process;
}

// The name is padded to 25 characters and the id set to the right in 8, the widths of the first
// two rulers in the header. The id 4321 thus comes after four spaces of padding and the one
// between the columns.
std::string taskListLine(std::int64_t id) {
    return fmt::format("{:<25} {:>8} Console                    1     10,124 K", "orvala-zuzer.exe", id);
}

} // namespace

// The body of the other instance. The DISABLED_ prefix keeps it out of ordinary runs, and the
// limit of a minute lets the process end by itself should nobody end it.
TEST(WindowsGuard, DISABLED_Waits) {
    Sleep(60'000);
}

TEST(WindowsGuard, EndsTheOtherInstanceOfTheListingAndNeverItself) {
    // The real listing runs, and under Wine says nothing.
    EXPECT_NO_THROW(platform::ProcessTable::system().list("orvala-zuzer.exe"));

    const PROCESS_INFORMATION other = startInstanceRunning(L"WindowsGuard.DISABLED_Waits");
    ScriptedListing table;
    const std::int64_t self = table.currentId();
    // The empty line, the two header lines and the line of this process must all be passed over;
    // the last one alone names a process to end.
    table.lines = {"", "Image Name                     PID Session Name        Session#    Mem Usage",
                   "========================= ======== ================ =========== ============", taskListLine(self),
                   taskListLine(other.dwProcessId)};
    std::ostringstream console;
    agent::SingleInstanceGuard(table, console).endOtherInstances(0);

    // Waits for the process to be gone. The 20 seconds are well below the 60 that it sleeps, so an
    // end seen here is the guard's doing.
    EXPECT_EQ(WaitForSingleObject(other.hProcess, 20'000), WAIT_OBJECT_0);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
    EXPECT_THAT(console.str(), HasSubstr(fmt::format("Arrêt d'une autre instance (PID: {})\n", other.dwProcessId)));
    EXPECT_THAT(console.str(), testing::Not(HasSubstr(fmt::format("(PID: {})", self))));
}

namespace {

/// The standard input and output of the process taken from pipes, as when the agent is started by another program.
class PipedConsole {
public:
    // All the input is written before anyone reads it, so it has to fit into the pipe's buffer.
    // Closing the writing end then gives the reader an end of input after the last line instead of
    // an endless wait.
    explicit PipedConsole(std::string_view typed) {
        HANDLE writing = nullptr;
        CreatePipe(&input_, &writing, nullptr, 0);
        DWORD count = 0;
        WriteFile(writing, typed.data(), static_cast<DWORD>(typed.size()), &count, nullptr);
        CloseHandle(writing);
        // A buffer of 65,536 bytes, because the prompts are written while nobody reads: shown()
        // empties the pipe afterwards.
        CreatePipe(&shown_, &output_, nullptr, 1 << 16);
        SetStdHandle(STD_INPUT_HANDLE, input_);
        SetStdHandle(STD_OUTPUT_HANDLE, output_);
    }
    ~PipedConsole() {
        // The standard handles go back first, so that they do not name the pipes closed next.
        restore();
        CloseHandle(input_);
        CloseHandle(shown_);
    }
    // Closes the writing end through restore(), without which the loop would wait for more output
    // for ever. The pipe is emptied, so a second call gives an empty text.
    std::string shown() {
        restore();
        std::string text;
        char block[4096];
        for (DWORD count = 0; ReadFile(shown_, block, sizeof block, &count, nullptr) && count > 0;)
            text.append(block, count);
        return text;
    }

private:
    // Runs from shown() and again from the destructor; the null set after closing keeps the output
    // handle from being closed twice.
    void restore() {
        SetStdHandle(STD_INPUT_HANDLE, previousInput_);
        SetStdHandle(STD_OUTPUT_HANDLE, previousOutput_);
        if (output_) {
            CloseHandle(output_);
            output_ = nullptr;
        }
    }

    // These initialisers run before the constructor's body, so they hold the handles as they were
    // before the pipes took their place.
    HANDLE previousInput_ = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE previousOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE shown_ = nullptr;
};

} // namespace

TEST(WindowsConsole, APinPromptOnPipesReadsTheLineAndShowsNoPin) {
    // Three answers: two digits are too few, 300 are too many, and the third is a valid PIN.
    PipedConsole console("12\r\n" + std::string(300, '1') + "\r\n1234\r\n");
    EXPECT_FALSE(platform::console::isInteractive());
    const auto pin = vitale::providers::DialogProviderConsole().getPin(std::nullopt);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->reveal(), "1234");
    const std::string refused = "Code pin de la carte CPS :  Valeur invalide.\nAttendu : de 4 à 16 chiffres.\n";
    // The prompt comes three times and the refusal twice, and none of the digits read is repeated.
    EXPECT_EQ(console.shown(), refused + refused + "Code pin de la carte CPS :  ");
}

/// Run by the next test, on a console of its own.
TEST(WindowsConsole, DISABLED_AsksForThePinOnItsConsole) {
    // The parent gives this process no standard handles, so the two console devices are opened by
    // name and put in their place.
    for (const auto& [which, name] : {std::pair{STD_INPUT_HANDLE, L"CONIN$"}, {STD_OUTPUT_HANDLE, L"CONOUT$"}}) {
        SetStdHandle(which, CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    }
    ASSERT_TRUE(platform::console::isInteractive());
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    GetConsoleMode(input, &before);
    // Echo has to be on beforehand; otherwise an equal mode after the prompt would not prove that
    // the prompt had switched it back.
    ASSERT_TRUE(before & ENABLE_ECHO_INPUT);
    const auto pin = vitale::providers::DialogProviderConsole().getPin(std::nullopt);
    DWORD after = 0;
    GetConsoleMode(input, &after);
    EXPECT_EQ(after, before);
    ASSERT_TRUE(pin);
    // Compared inside EXPECT_TRUE, which prints no values when it fails: EXPECT_EQ would write the
    // PIN into the output that the parent searches for it.
    EXPECT_TRUE(pin->reveal() == "4718293") << "another PIN";
}

TEST(WindowsConsole, APinTypedOnAConsoleIsNotShown) {
    HANDLE typed = nullptr, keyboard = nullptr, screen = nullptr, shown = nullptr;
    // What is written to typed comes out at keyboard, and what goes to screen comes out at shown.
    // The pseudo-console gets the inner two ends, this test keeps the outer two.
    ASSERT_TRUE(CreatePipe(&keyboard, &typed, nullptr, 0) && CreatePipe(&shown, &screen, nullptr, 0));
    HPCON console = nullptr;
    if (FAILED(CreatePseudoConsole({80, 25}, keyboard, screen, 0, &console)))
        GTEST_SKIP() << "no pseudo-console here";
    // The pseudo-console has its own copies of these ends. If this process kept its copy of screen
    // open, the reading thread would never meet the end of the output.
    CloseHandle(keyboard);
    CloseHandle(screen);

    std::string output;
    // The output is drained all the while, since a full pipe would hold up the console and the
    // child with it. The string belongs to this thread until the join.
    std::thread reader([&] {
        char block[4096];
        for (DWORD count = 0; ReadFile(shown, block, sizeof block, &count, nullptr) && count > 0;)
            output.append(block, count);
    });
    SIZE_T size = 0;
    // This first call is expected to fail; it gives the size that the attribute list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
    // The attribute takes the console handle itself as its value, not the address of a variable
    // that holds it.
    ASSERT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                          nullptr, nullptr));
    STARTUPINFOEXW startup{};
    // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes
    // CreateProcessW look at the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    // None of this process's handles: the child has the pseudo-console only.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = list;
    std::wstring commandLine =
        L"\"" + platform::executablePath().wstring() +
        L"\" --gtest_also_run_disabled_tests --gtest_filter=WindowsConsole.DISABLED_AsksForThePinOnItsConsole";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                               nullptr, nullptr, &startup.StartupInfo, &process));
    DWORD count = 0;
    // Seven digits and the carriage return of the Enter key. They may be written before the child
    // asks, as they wait in the pipe.
    WriteFile(typed, "4718293\r", 8, &count, nullptr);

    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30'000), WAIT_OBJECT_0);
    // Starts as a failure, so that an exit code that could not be read is not taken for success.
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Has to come before the join: closing the pseudo-console ends the output, and that is what
    // lets the reading thread leave its loop.
    ClosePseudoConsole(console);
    CloseHandle(typed);
    reader.join();
    CloseHandle(shown);
    DeleteProcThreadAttributeList(list);

    // The child's own checks, among them the PIN it received, arrive here as its exit code; its
    // output is printed if one failed.
    EXPECT_EQ(status, 0U) << output;
    EXPECT_THAT(output, HasSubstr("Code pin de la carte CPS"));
    EXPECT_THAT(output, testing::Not(HasSubstr("4718293")));
}

namespace {

/// A top-level window of this process's, brought to the front.
class FrontWindow {
public:
    FrontWindow() {
        static constexpr const wchar_t* KIND = L"OrvalaFrontWindow";
        // A class name can be registered once in a process, so a static initialiser does it for
        // the first window and later ones reuse it.
        [[maybe_unused]] static const ATOM registered = [] {
            WNDCLASSW description{};
            description.lpfnWndProc = DefWindowProcW;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = KIND;
            return RegisterClassW(&description);
        }();
        window_ = CreateWindowExW(0, KIND, L"Dossier patient", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(window_);
        // Handles the messages that creating and activating the window have queued, before anyone
        // asks which window is in front.
        pump();
    }
    // A copy would destroy the same window a second time.
    FrontWindow(const FrontWindow&) = delete;
    ~FrontWindow() { DestroyWindow(window_); }

    // Null when the window could not be created, which the test takes as having no display.
    HWND handle() const { return window_; }

    // Handles what is queued for the calling thread and returns as soon as nothing is left; it
    // does not wait.
    static void pump() {
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
            DispatchMessageW(&message);
    }

private:
    HWND window_;
};

} // namespace

TEST(WindowsKeyboard, DISABLED_IsInAnotherProgram) {
    const FrontWindow window;
    for (int waited = 0; waited < 60'000; waited += 10) {
        // The window has to go on answering its messages, or Windows would treat the program as
        // hanging.
        FrontWindow::pump();
        Sleep(10);
    }
}

TEST(WindowsKeyboard, BelongsToThisProcessWhileItsWindowIsInFrontAndToAnotherWhileAnotherProgramIsThere) {
    {
        // Destroyed at the end of this block, before the other program starts, so that it does not
        // compete for the front.
        const FrontWindow ours;
        if (!ours.handle())
            GTEST_SKIP() << "no display for windows here";
        EXPECT_EQ(GetForegroundWindow(), ours.handle());
        EXPECT_EQ(platform::foregroundHolder(), platform::KeyboardHolder::THIS_PROCESS);
    }

    const PROCESS_INFORMATION other = startInstanceRunning(L"WindowsKeyboard.DISABLED_IsInAnotherProgram");
    DWORD owner = 0;
    // The other window appears some time after its process has started, so its owner is polled
    // for, in up to 1,000 rounds of 20 ms.
    for (int waited = 0; waited < 20'000 && owner != other.dwProcessId; waited += 20) {
        Sleep(20);
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    }
    EXPECT_EQ(owner, other.dwProcessId);
    EXPECT_EQ(platform::foregroundHolder(), platform::KeyboardHolder::ANOTHER_PROCESS);
    // Ended at once, as the other program would otherwise keep its window for the rest of its
    // minute.
    TerminateProcess(other.hProcess, 0);
    WaitForSingleObject(other.hProcess, 20'000);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
}
