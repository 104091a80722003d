#include "Rig.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/FabriqueAccesApiLec.h"

using namespace test;
using testing::HasSubstr;
using vitale::VitaleException;
using vitale::VitaleFactory;

namespace {

/// "code message" of the VitaleException, or "none".
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
        return "none";
    } catch (const VitaleException& failure) {
        return fmt::format("{} {}", failure.getCodeRetour(), failure.what());
    }
}

} // namespace

TEST(VitaleSetUp, ReportsTheLibraryAndHowItWasFound) {
    const Rig rig;
    const auto context = VitaleFactory::createWithContext(SIMULATOR, platform::toUtf8(rig.file("api_lec.ini")),
                                                          "/no/module.so", rig.user);

    const support::Json expected{
        {"apiLecVitale",
         {{"version", "6.10"}, {"tableLibVitale", "1.0"}, {"tableLibOrgDest", "1.0"}, {"tableHab", "1.0"}}},
        {"runningInfos",
         {{".ini", rig.file("api_lec.ini").string()},
          {"OS", platform::OperatingSystem::current().name},
          {"X86 architecture", "false"},
          {"Librairie", SIMULATOR},
          {"Version lib", "6.10"}}}};
    EXPECT_EQ(support::toJson(context.informationAPI), expected);
    EXPECT_EQ(support::toJson(context.vitaleFacade->getInformationsAPI()), expected);
    EXPECT_EQ(&context.vitaleFacade->getDialogProvider(), rig.user.get());
    EXPECT_THAT(rig.log.text(), HasSubstr("WARN Crypto lib non trouvé: /no/module.so"));
}

TEST(VitaleSetUp, NamesTheFirstMissingFile) {
    const Rig rig;
    const std::pair<std::string, std::string> cases[] = {
        {"tablebin.lec", "47 Table binaire tablebin.lec introuvable - "},
        {"tablebin.hab", "56 Fichier tablebin.hab non trouvé - "},
        {"api_lec.ini", "32 Fichier de configuration introuvable - "}};
    for (const auto& [name, message] : cases) {
        std::filesystem::remove(rig.file(name));
        EXPECT_EQ(failureOf([&] { rig.create(rig.user); }), message + rig.file(name).string());
    }
    EXPECT_EQ(failureOf([&] { VitaleFactory::createWithContext("/no/api", "", "", rig.user); }),
              "30 Librairie api_lec introuvable - /no/api." + platform::OperatingSystem::current().libraryExtension());
}

TEST(VitaleSetUp, NeedsAReadableVersionOfSixOrMore) {
    const Rig rig;
    const std::pair<std::string, std::string> cases[] = {
        {R"("version": "6.0")", "none"},
        {R"("version": " 10.0 ")", "none"},
        {R"("version": "5.99")", "31 La version supportée doit être supérieur à 6.0"},
        {R"("information": "<i><autre/></i>")", "18 Élément inconnu \"autre\""},
        {fault("InformationsAPI", 4163), "4163 "},
    };
    for (const auto& [description, failure] : cases) {
        rig.describe(description);
        EXPECT_EQ(failureOf([&] { rig.create(rig.user); }), failure);
    }
    for (const char* description : {R"("version": "6.05.00")", R"("version": "nan")", R"("information": "<i/>")"}) {
        rig.describe(description);
        EXPECT_THAT([&] { rig.create(rig.user); },
                    testing::ThrowsMessage<support::Error>(HasSubstr("n'est pas un nombre")));
    }
}

TEST(VitaleSetUp, ShowsAnErrorWhenTheProviderRefusesTheFacade) {
    struct Refusing : ScriptedUser {
        void registerFacade(vitale::VitaleFacade&) override { throw VitaleException("refusé", 12); }
    };
    const Rig rig;
    const auto provider = std::make_shared<Refusing>();
    EXPECT_EQ(failureOf([&] { rig.create(provider); }), "12 refusé");
    EXPECT_THAT(provider->questions,
                testing::ElementsAre("Erreur, relancez le programme avec un lecteur branché et configuré."));
}

TEST(LibraryAccess, IsOneObjectThatKeepsSixteenBitsOfAResult) {
    using namespace vitale::internal;
    const Rig rig;
    JNApiLec& api = FabriqueAccesApiLec::getAccesApiLec(1);
    EXPECT_EQ(&api, &FabriqueAccesApiLec::getAccesApiLec(1));
    EXPECT_THROW(FabriqueAccesApiLec::getAccesApiLec(2), std::invalid_argument);

    std::int32_t session = 0;
    std::int32_t detail = 0;
    for (const auto& [code, kept] : {std::pair{70000, 4464}, {65535, -1}, {32768, -32768}}) {
        rig.describe(fault("OuvertureSessionVitale", code) + ", " + readers("VC"));
        ASSERT_EQ(api.call(IApiLec::Lec_InitLecteurs, ModuleFolder{""}, LibraryBytes{"A"}, LibraryBytes{"B"}, detail),
                  0);
        // The folder gets the separator that it lacks, or the library would not find its settings.
        EXPECT_EQ(api.call(IApiLec::Lec_OuvertureSessionVitale, ModuleFolder{rig.folder.path().string()},
                           support::Text(), session, detail),
                  kept);
        EXPECT_EQ(api.call(IApiLec::Lec_FermetureSessionVitale, session, detail), 0);
    }
}

TEST(LibraryAccess, AMissingFunctionFailsOnlyWhenCalled) {
    using namespace vitale::internal;
    const IJNApiLec library(platform::SharedLibrary(SIMULATOR));
    constexpr EntryPoint<> missing{"Lec_Absente"};
    EXPECT_EQ(failureOf([&] { library.function(missing); }),
              "10 Fonction absente de la librairie api_lec - Lec_Absente");
    EXPECT_NE(library.function(IApiLec::Lec_InformationsAPI), nullptr);
}

TEST(LibraryAccess, ClampsTheSizesThatTheLibraryReports) {
    const auto reporting = [](std::string_view function, int length) {
        return fmt::format(R"("faults": [{{"function": "Lec_{}", "length": {}}}])", function, length);
    };
    const Rig rig(reporting("LectureVitale", 100'001));
    EXPECT_EQ(outcome(rig->readVitaleWithoutCps()), "OK");
    EXPECT_THAT(rig.log.text(), HasSubstr("WARN The reader library reports a size of 100001 for an area of 100000"));

    rig.describe(reporting("LectureVitale", -1));
    EXPECT_EQ(outcome(rig->readVitaleWithoutCps()), "ERR_INCONNUE: Impossible de lire le flux XML de la carte vitale");
    rig.describe(reporting("InformationsAPI", INT32_MAX));
    EXPECT_EQ(rig->getInformationsAPI().apiLecVitale->version, "6.10");
    rig.describe(reporting("Dictionnaire", 5000));
    EXPECT_LT(rig->readVitaleWithoutCps().cardVitale.value().data->listeBenef->at(0).amo->qualBenefLibelle->size(),
              130U);
    rig.describe(readers("VC----"));
    EXPECT_EQ(rig->getAvailableReaders().cardReaders.value().size(), 4U);
}

TEST(VitaleSetUp, RemovesWhatAnEarlierRewriteOfTheSettingsLeftBehind) {
    const Rig rig;
    const auto earlier = platform::processStartTime() - std::chrono::minutes(1);
    for (const char* name : {"api_lec.ini.123456", "api_lec.ini.old", "tablebin.lec.123456"})
        std::filesystem::last_write_time(rig.folder.write(name, "x"), earlier);

    rig.create(rig.user);

    EXPECT_FALSE(std::filesystem::exists(rig.file("api_lec.ini.123456")));
    EXPECT_TRUE(std::filesystem::exists(rig.file("api_lec.ini.old")));
    EXPECT_TRUE(std::filesystem::exists(rig.file("tablebin.lec.123456")));
    EXPECT_THAT(rig.log.text(), HasSubstr("INFO Removed " + rig.file("api_lec.ini.123456").string()));
}
