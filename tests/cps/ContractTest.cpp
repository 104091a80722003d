/*
 * Checks, without any card, the fixed rules that other code relies on: when the provider without a
 * user gives up, which text an exception shows, which module path is chosen, and which algorithm
 * is accepted. Most tests walk a table of inputs and expected results, so a new case is usually a
 * new row. Exact French wording is compared, so changing a message means changing its row.
 */
#include "cps/CardFixture.h"
#include "cps/Errors.h"
#include "cps/internal/SystemUtils.h"
#include "cps/xipki/XipkiCpsExceptions.h"
#include "igcsante/IGCZuzerConfiguration.h"

using namespace cps;

TEST(NoPinProvider, GivesUpOnlyOnTheErrorsThatAUserWouldHaveToMend) {
    // "no failure" means that showError returned and the caller may go on. The kind alone decides:
    // NO_CARD with the message of a locked PIN still gives "No card available", and an error's
    // name inside a message without a kind changes nothing.
    const struct {
        std::optional<Errors> kind;
        support::Text message;
        const char* failure;
    } cases[] = {
        {Errors::NO_PIN_ERROR, getMessage(Errors::NO_PIN_ERROR), "No pin provided"},
        {Errors::PIN_ERROR, getMessage(Errors::PIN_ERROR), "Incorrect pin provided"},
        {Errors::NO_CARD, getMessage(Errors::NO_CARD), "No card available"},
        {Errors::PIN_LOCKED_ERROR, getMessage(Errors::PIN_LOCKED_ERROR), "CPS card is pin locked"},
        {Errors::NO_READER, getMessage(Errors::NO_READER), "no failure"},
        {Errors::INIT_ERROR, getMessage(Errors::INIT_ERROR), "no failure"},
        // The facade ends the command itself: nobody can bring the card in use back.
        {Errors::CARD_REMOVED_ERROR, getMessage(Errors::CARD_REMOVED_ERROR), "no failure"},
        {Errors::CARD_CHANGED_ERROR, getMessage(Errors::CARD_CHANGED_ERROR), "no failure"},
        {std::nullopt, "Carte changée.", "no failure"},
        {std::nullopt, std::nullopt, "no failure"},
        // By the kind, whatever the words: a module's path or a failure's message may hold an error's name.
        {Errors::PIN_ERROR, std::nullopt, "Incorrect pin provided"},
        {std::nullopt, "Erreur lors du chargement du module /opt/NO_CARD/PIN_ERROR.so.", "no failure"},
        {Errors::NO_CARD, getMessage(Errors::PIN_LOCKED_ERROR), "No card available"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(test::failureOf([&] { NoPinProvider().showError(each.kind, each.message); }), each.failure)
            << support::orNull(each.message);
    }
}

TEST(CpsException, ShowsTheUserItsErrorOrElseItsOwnMessage) {
    using namespace XipkiCpsExceptions;
    // The cause's text must appear in neither message: ReaderNotFound gives the same two texts
    // with or without it.
    const std::runtime_error cause("CKR_DEVICE_ERROR");
    // An exception tied to an error shows the user that error's name in brackets and its text,
    // which may differ from its own message, as for BadPin. One without an error, such as
    // SessionClosed, shows its own message in both places.
    const struct {
        CpsException failure;
        const char* message;
        const char* userMessage;
    } cases[] = {
        {BadPin(), "Erreur de saisie du code PIN", "[PIN_ERROR] Code pin incorrect."},
        {NoPin(), "Veuillez saisir un code pin.", "[NO_PIN_ERROR] Veuillez saisir un code pin."},
        {PinLocked(), "Carte vérrouillée.", "[PIN_LOCKED_ERROR] Carte vérrouillée."},
        {CardNotFound(), "Pas de carte disponible.", "[NO_CARD] Veuillez insérer une carte."},
        {ReaderNotFound(), "Erreur lors de la recheche de lecteur.",
         "[NO_READER] Veuillez brancher un lecteur de carte et insérer une carte."},
        {ReaderNotFound(cause), "Erreur lors de la recheche de lecteur.",
         "[NO_READER] Veuillez brancher un lecteur de carte et insérer une carte."},
        {SessionClosed(), "Aucune session CPx ouverte", "Aucune session CPx ouverte"},
        {CardChanged(), "Une autre carte a pris la place de la carte CPS en cours d'utilisation.",
         "[CARD_CHANGED_ERROR] Une autre carte a pris la place de la carte CPS en cours d'utilisation."},
        {CardRemoved(cause), "La carte CPS en cours d'utilisation a été retirée de son lecteur.",
         "[CARD_REMOVED_ERROR] La carte CPS en cours d'utilisation a été retirée de son lecteur."},
        {ReadError(cause), "Erreur de lecture CPx", "Erreur de lecture CPx"},
        {ModuleNotFound("/lib.so", cause), "Erreur lors du chargement du module /lib.so.",
         "Erreur lors du chargement du module /lib.so."},
        {SignError("Signature impossible"), "Signature impossible", "Signature impossible"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.failure.message(), each.message);
        EXPECT_EQ(each.failure.userMessage(), each.userMessage);
    }
}

TEST(SystemUtils, CompletesAConfiguredPathOrTakesTheDefaultOfTheSystem) {
    // The Windows defaults are built from this variable, so setting it makes those rows give the
    // same result on any system.
    const test::ScopedEnvironment windir("WINDIR", R"(C:\Windows)");
    // Null, empty and blank paths all take the system's default, where a 32-bit process on Windows
    // gets SysWOW64 and the w32 library. A configured path gets the system's extension unless it
    // already contains it in the same case: module.DLL becomes module.DLL.dll, while a path with
    // lib.dll as a folder is kept as it is, spaces included.
    const struct {
        const char* system;
        bool is32Bit;
        support::Text configured;
        const char* expected;
    } cases[] = {
        {"Windows 11", false, std::nullopt, R"(C:\Windows\System32\cps3_pkcs11_w64.dll)"},
        {"Windows 11", true, "   ", R"(C:\Windows\SysWOW64\cps3_pkcs11_w32.dll)"},
        {"Mac OS X", false, "", "/usr/local/lib/libcps3_pkcs11_osx.dylib"},
        {"Linux", false, std::nullopt, "/usr/local/galss/libcps_pkcs11_lux.so"},
        {"FreeBSD", false, std::nullopt, "cps3_pkcs11_w64.so"},
        {"Windows 11", false, R"(D:\cps\mymodule)", R"(D:\cps\mymodule.dll)"},
        {"Windows 11", false, R"( D:\lib.dll\mymodule )", R"( D:\lib.dll\mymodule )"},
        {"Windows 11", false, "module.DLL", "module.DLL.dll"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(internal::SystemUtils({each.system, each.is32Bit}).getLibPath(each.configured), each.expected);
}

// The comparison ignores case but not the hash: SHA-1 is refused, and so is a missing name.
TEST(CpsOperationProviderSpi, KnowsItsAlgorithmInAnyCase) {
    EXPECT_TRUE(CpsOperationProviderSpi::supportAlgorithm("SHA256WITHRSA"));
    EXPECT_FALSE(CpsOperationProviderSpi::supportAlgorithm("SHA1WithRSA"));
    EXPECT_FALSE(CpsOperationProviderSpi::supportAlgorithm(std::nullopt));
}

TEST(IGCZuzerConfiguration, MakesAFetcherThatAnnouncesItself) {
    // The capture must exist before the fetcher is made, since the expected line is logged during
    // its creation. ElementsAre also requires that nothing else is logged.
    const test::LogCapture log;
    EXPECT_NE(igcsante::IGCZuzerConfiguration::httpGetter(), nullptr);
    EXPECT_THAT(log.lines(), testing::ElementsAre(testing::StartsWith("INFO CertificateFetcher")));
}
