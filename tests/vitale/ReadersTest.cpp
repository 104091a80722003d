/*
 * Checks how a facade lists card readers, writes its choice of them into api_lec.ini, and opens or
 * closes library sessions as the readers change. A test builds a Rig, describes simulated readers
 * and cards, calls the facade, then compares the outcome text, the bytes of the settings file or
 * the journal of library calls. Rig::describe replaces the whole description and Rig::calls
 * empties the journal, so where they stand between facade calls decides what an expectation sees.
 * The last two tests call one facade from several threads.
 */
#include "Rig.h"
#include "platform/Files.h"

#include <future>

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::string settingsOf(const Rig& rig) {
    return platform::readFile(rig.file("api_lec.ini"));
}

} // namespace

TEST(VitaleReaders, AListingWritesTheModeAndTheReadersIntoTheSettings) {
    const Rig rig;
    rig.folder.write("api_lec.ini", "Mode=CPS_EN_LIGNE\r\nRessource_Vitale=\r\nRessource_CPS=\r\n");
    // The cases share one rig, so each listing must replace the values left by the one before. A
    // single reader serves both cards in FLIP_FLOP mode; two or more give CPS_EN_LIGNE. With "CV"
    // the cards decide: Vitale in B, CPS in A. With "--" nothing tells them apart and they are
    // taken in order. With "VV" no reader is left for the CPS card, and its line ends up empty.
    const std::array<std::string, 4> cases[] = {{"O", "FLIP_FLOP", "A", "A"},
                                                {"CV", "CPS_EN_LIGNE", "B", "A"},
                                                {"--", "CPS_EN_LIGNE", "A", "A"},
                                                {"VO-", "CPS_EN_LIGNE", "A", "B"},
                                                {"VV", "CPS_EN_LIGNE", "A", ""}};
    for (const auto& [cards, mode, vitale, cps] : cases) {
        rig.describe(readers(cards));
        EXPECT_EQ(rig->getAvailableReaders().cardReaders.value().size(), cards.size());
        EXPECT_EQ(settingsOf(rig),
                  fmt::format("Mode={}\r\nRessource_Vitale={}\r\nRessource_CPS={}\r\n", mode, vitale, cps));
    }
    // The user is given the readers once per successful listing, here one for each case.
    EXPECT_EQ(rig.user->listings, 5);
}

TEST(VitaleReaders, AreKnownToTheLibraryByTheBytesItGaveThem) {
    const Rig rig;
    // \xE9 alone is not valid UTF-8: the line survives only if the file is rewritten as bytes,
    // without a conversion.
    const std::string comment = "; R\xE9glages du poste\r\n";
    rig.folder.write("api_lec.ini", comment + "Mode=FLIP_FLOP\r\nRessource_Vitale=\r\nRessource_CPS=\r\n");
    // Some literals below are split after an escape because \x takes every hexadecimal digit that
    // follows: "R\xE9f." would read \xE9f as one character.
    const struct {
        std::string readers;
        std::string listed;
        std::string settings;
        bool withCps;
    } cases[] = {
        {R"([{"name": "Lecteur intégré", "card": "vitale"}, {"name": "Lecteur n°2 – CPS", "card": "cps"}])",
         "[Lecteur intégré (présente), Lecteur n°2 – CPS (présente)]",
         "Mode=CPS_EN_LIGNE\r\nRessource_Vitale=Lecteur int\xE9gr\xE9\r\nRessource_CPS=Lecteur n\xB0"
         "2 \x96 CPS\r\n",
         true},
        {R"([{"name": "Réf. ÀÉÎÕÜ", "card": "vitale"}])", "[Réf. ÀÉÎÕÜ (présente)]",
         "Mode=FLIP_FLOP\r\nRessource_Vitale=R\xE9"
         "f. \xC0\xC9\xCE\xD5\xDC\r\nRessource_CPS=R\xE9"
         "f. \xC0\xC9\xCE\xD5\xDC\r\n",
         false},
    };
    for (const auto& [described, listed, settings, withCps] : cases) {
        rig.describe(R"("readers": )" + described);
        EXPECT_EQ(support::toString(rig->getAvailableReaders().cardReaders), listed);
        EXPECT_EQ(settingsOf(rig), comment + settings);
        rig.user->pins = {"1234"};
        // The listing above has just written the names into the settings; this read shows that the
        // library finds its readers under those bytes. The second case has no CPS card, hence the
        // other method.
        EXPECT_EQ(outcome(withCps ? rig->readVitale(false) : rig->readVitaleWithoutCps()), "OK") << listed;
        rig->close();
    }
}

TEST(VitaleReaders, AFailedListingChangesNothing) {
    const Rig rig(readers(""));
    const std::string before = settingsOf(rig);
    EXPECT_EQ(outcome(rig->getAvailableReaders()), "ERR_LEC_NON_DETECT: Aucun lecteur PC/SC detecté (Erreur : 4163)");
    // This description has no readers member at all. Code 104 is only a warning elsewhere, but
    // from a listing it becomes the failure itself, with its own name and no list of readers.
    rig.describe(fault("ListeLecteurs", 104));
    const auto ack = rig->getAvailableReaders();
    EXPECT_EQ(outcome(ack), "WAR_DONNEES_ADM: Impossible de détecter les lecteurs");
    EXPECT_FALSE(ack.cardReaders);
    EXPECT_EQ(settingsOf(rig), before);
    EXPECT_EQ(rig.user->listings, 0);
}

TEST(VitaleReaders, AreOnlyThoseTheLibraryDescribes) {
    const Rig rig;
    // The fault returns code 0, so the call succeeds but reports a false length. Two readers are
    // described: a length of 5 or more must still give A and B, and a negative one counts as no
    // reader.
    for (const long count : {5L, 100'001L, 2'147'483'647L, -1L}) {
        rig.describe(readers("VC") + fmt::format(R"(, "faults": [{{"function": "Lec_ListeLecteurs", "code": 0,
                                                                    "length": {}}}])",
                                                 count));
        const auto ack = rig->getAvailableReaders();
        if (count < 0) {
            EXPECT_EQ(outcome(ack), "ERR_LEC_NON_DETECT: Aucun lecteur PC/SC detecté (Erreur : 4163)");
            continue;
        }
        EXPECT_EQ(support::toString(ack.cardReaders), "[A (présente), B (présente)]") << count;
    }
    // Nameless records are no readers, even within the count.
    rig.describe(R"("readers": [{"name": "", "card": "vitale"}])");
    EXPECT_EQ(outcome(rig->getAvailableReaders()), "ERR_LEC_NON_DETECT: Aucun lecteur PC/SC detecté (Erreur : 4163)");
}

TEST(VitaleReaders, AWriteThatFailsHalfWayLeavesTheSettingsWhole) {
    if (!test::FullDisk::SUPPORTED)
        GTEST_SKIP() << "no way here to fill the disk of one process";
    const Rig rig;
    const std::string before = settingsOf(rig);
    // The limit lasts only as long as the lambda, so the checks that follow run with the disk
    // usable again. Half the size of the old file stops a write partway, which would show as a
    // truncated file if the settings were overwritten in place.
    const auto ack = [&] {
        const FullDisk full(before.size() / 2);
        return rig->getAvailableReaders();
    }();
    EXPECT_EQ(outcome(ack),
              "ERR_INCONNUE: Impossible de mettre à jour le mode dans " + rig.file("api_lec.ini").string());
    EXPECT_EQ(settingsOf(rig), before);
}

TEST(VitaleReaders, ASettingsLinkThatAnotherUserCanChangeIsNotWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and links";
#else
    const Rig rig;
    const std::string before = settingsOf(rig);
    const std::filesystem::path target = rig.folder.write("elsewhere/secret.ini", before);
    std::filesystem::remove(rig.file("api_lec.ini"));
    std::filesystem::create_symlink(target, rig.file("api_lec.ini"));
    // perms::all is 0777 without the sticky bit, so other users may replace entries of this
    // folder, the link included. The listing must then fail and leave the target as it was.
    std::filesystem::permissions(rig.folder.path(), std::filesystem::perms::all);

    EXPECT_EQ(outcome(rig->getAvailableReaders()),
              "ERR_INCONNUE: Impossible de mettre à jour le mode dans " + rig.file("api_lec.ini").string());
    EXPECT_EQ(platform::readFile(target), before);
    EXPECT_THAT(rig.log.text(), HasSubstr("a link that another user can change"));
#endif
}

TEST(VitaleReaders, OnlyAChangeOfReadersClosesTheSessions) {
    const Rig rig(readers("V"));
    rig->readVitaleWithoutCps();
    rig.calls();

    // Reader A stays and only its card goes: the listing reports it absent but closes no session.
    rig.describe(readers("-"));
    EXPECT_EQ(support::toString(rig->getAvailableReaders().cardReaders), "[A (absente)]");
    EXPECT_EQ(rig.calls(), "ListeLecteurs");

    // Here B is new. The read does its own listing, closes the old session and has the library
    // choose its readers again before going on.
    rig.describe(readers("V-"));
    rig->readVitaleWithoutCps();
    EXPECT_THAT(rig.calls(), testing::StartsWith("ListeLecteurs FermetureSessionVitale InitLecteurs"));
    // The names A and B are unchanged, yet a CPS card now in B is enough for the listing to close
    // the session.
    rig.describe(readers("VC"));
    rig->getAvailableReaders();
    EXPECT_EQ(rig.calls(), "ListeLecteurs FermetureSessionVitale");
}

TEST(VitaleReaders, AreChosenAgainAfterAFailedChoiceOrAChangeBetweenSessions) {
    // The fault applies once: the first choice of readers fails and the second goes through.
    const Rig rig(readers("-V") + ", " + fault("InitLecteurs", 20, 1));
    EXPECT_THAT(outcome(rig->readVitaleWithoutCps()), testing::StartsWith("ERR_GALSS"));
    // Drops the calls of the failed read, so that the InitLecteurs found below can only come from
    // the second one.
    rig.calls();
    EXPECT_EQ(outcome(rig->readVitaleWithoutCps()), "OK");
    EXPECT_THAT(rig.calls(), HasSubstr("InitLecteurs"));

    rig->close();
    // Readers A and B are gone, so this read succeeds only if the choice made for the former
    // session is not kept.
    rig.describe(R"("readers": [{"name": "Lecteur intégré", "card": "vitale"}])");
    EXPECT_EQ(outcome(rig->readVitaleWithoutCps()), "OK");
}

TEST(VitaleReaders, TheUserIsAskedForTheCardsThatTellThemApart) {
    const std::string readersInUse = " \nafin de détecter automatiquement les lecteurs utilisés";
    // What is asked depends on the cards already in: "CC" lacks only the Vitale card, while "VV"
    // calls for a CPS card even for a read without CPS. In "-O" a Vitale card alone settles it,
    // and the text speaks of one reader.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"--", true, "VITALE Veuillez introduite une carte vitale et une carte CPS" + readersInUse},
        {"CC", true, "VITALE Veuillez introduite une carte vitale" + readersInUse},
        {"VV", false, "CPS Veuillez introduite une carte CPS" + readersInUse},
        {"-O", false,
         "VITALE Veuillez introduite une carte vitale \nafin de détecter automatiquement le lecteur utilisé"},
    };
    for (const auto& [cards, withCps, question] : cases) {
        const Rig rig(readers(cards));
        const auto read = [&, withCps = withCps] {
            return outcome(withCps ? rig->readVitale(false) : rig->readVitaleWithoutCps());
        };
        // One action that changes nothing: the user agrees once, the readers are still alike, the
        // same question comes back, and the script has run out. Hence two equal questions and a
        // read that gives up.
        rig.user->actions = {[] {}};
        EXPECT_EQ(read(), "ERR_CARTE_ABSENTE: Impossible de détecter les lecteurs");
        EXPECT_THAT(rig.user->questions, ElementsAre(question, question));

        rig.user->actions = {[&] { rig.describe(readers("CV")); }};
        rig.user->pins = {"1234"};
        EXPECT_EQ(read(), "OK");
    }
}

TEST(VitaleThreads, TheDiagnosisNeitherWaitsForAParkedReadNorDisturbsIt) {
    const Rig rig(readers("-C"));
    rig.user->pins = {"1234"};
    rig.user->actions = {[&] {
        rig.describe(readers("VC"));
        rig.calls();
        // The action runs on the thread of the read, which stays parked until get() returns. If
        // any of these calls waited for the read to end, neither would finish and the test would
        // hang.
        std::async(std::launch::async, [&] {
            rig->selectReader("A");
            EXPECT_EQ(support::toString(rig->getAvailableReaders().cardReaders), "[A (présente), B (présente)]");
            rig->getInformationsAPI();
        }).get();
    }};
    EXPECT_EQ(outcome(rig->readVitale(false)), "OK");
    // The first two calls come from the other thread, the last two from the read as it resumes,
    // with no session reopened and no readers chosen again.
    EXPECT_EQ(rig.calls(), "ListeLecteurs InformationsAPI IntroductionMstVitale LectureVitale");
}

// The simulator answers ERR_EXCLUSIVITE to a call that overlaps another.
TEST(VitaleThreads, ReadsListingsAndClosesRunSideBySide) {
    // ScriptedUser changes its containers and its counter without a lock, so it can't serve
    // several threads at once.
    const Rig rig("", Rig::SILENT);
    const auto repeat = [](auto action) {
        return std::async(std::launch::async, [action] {
            for (int i = 0; i < 50; ++i)
                action();
        });
    };
    // The array is complete before the first get(), so all five loops are started before any is
    // waited for. get() also rethrows what its loop threw.
    for (auto& thread :
         std::array{repeat([&] { EXPECT_EQ(outcome(rig->readVitaleWithoutCps(true)), "OK"); }),
                    repeat([&] { EXPECT_EQ(outcome(rig->getAvailableReaders()), "OK"); }),
                    repeat([&] { rig->getInformationsAPI(); }), repeat([&] { rig->setPin(support::Secret("1234")); }),
                    repeat([&] { rig->close(); })})
        thread.get();
}
