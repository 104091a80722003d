#include "vitale/providers/DialogProviderConsole.h"
#include "vitale/providers/NoDialogProvider.h"

#include <future>
#include <gmock/gmock.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

using namespace vitale::providers;
using vitale::model::CardType;
using vitale::model::data::TAsnBeneficiaire;

namespace {

const std::vector<TAsnBeneficiaire> FAMILY{{.ident = {{.nomUsuel = "LEFÈVRE", .prenomUsuel = "ZOÉ"}}}, {}};

void type(int descriptor, std::string_view text) {
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), std::ssize(text));
}

/// Takes the standard input from `input`, and records the standard output.
class Console {
public:
    explicit Console(int input) {
        ::dup2(input, STDIN_FILENO);
        ::close(input);
        testing::internal::CaptureStdout();
    }
    /// The input ends after `typed`.
    explicit Console(std::string_view typed) : Console(pipeHolding(typed)) {}
    ~Console() {
        shown();
        ::dup2(previousInput_, STDIN_FILENO);
        ::close(previousInput_);
    }

    const std::string& shown() {
        if (!shown_)
            shown_ = testing::internal::GetCapturedStdout();
        return *shown_;
    }

    DialogProviderConsole provider;

private:
    static int pipeHolding(std::string_view typed) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        type(ends[1], typed);
        ::close(ends[1]);
        return ends[0];
    }

    int previousInput_ = ::dup(STDIN_FILENO);
    support::Text shown_;
};

} // namespace

TEST(NoDialogProvider, TakesTheFirstBeneficiaryAndFailsWhereAUserIsNeeded) {
    const auto failsWith = [](const std::string& message, int code) {
        return testing::Throws<vitale::VitaleException>(
            testing::AllOf(testing::Property(&support::Error::message, message),
                           testing::Property(&vitale::VitaleException::getCodeRetour, code)));
    };
    NoDialogProvider provider;
    EXPECT_FALSE(provider.canAskUser());
    EXPECT_EQ(provider.selectBeneficiaire(FAMILY), 0);
    EXPECT_THAT([&] { provider.waitUserAction("Insérez", CardType::CPS); }, failsWith("Insérez", 11));
    EXPECT_THAT([&] { provider.showError("Erreur", CardType::CPS); }, failsWith("VITALE : Erreur", 10));
}

TEST(DialogProviderConsole, AsksAgainUntilTheAnswerIsValid) {
    Console console("123\n&é\"'\n12345678901234567\n1234\r\n"
                    "2\nx\n-1\n 1\n"
                    "oui\ny\nN");
    EXPECT_EQ(console.provider.getPin("not shown"), support::Secret("1234"));
    EXPECT_EQ(console.provider.selectBeneficiaire(FAMILY), 1);
    EXPECT_TRUE(console.provider.waitUserAction("a\nb", CardType::CPS));
    EXPECT_FALSE(console.provider.waitUserAction("a\nb", CardType::CPS));
    console.provider.showError("Erreur", CardType::CPS);

    const std::string pin = "Code pin de la carte CPS :  ";
    const std::string index = "Selectionnez l'index du bénéficiaire : \n0 - LEFÈVRE ZOÉ\n1 -  \n ";
    const std::string badIndex = index + "Valeur invalide.\nAttendu : un entier entre 0 et 1.\n";
    const std::string yesNo = "a\nb: (Y/N): ";
    const std::string badPin = pin + "Valeur invalide.\nAttendu : de 4 à 16 chiffres.\n";
    EXPECT_EQ(console.shown(), badPin + badPin + badPin + pin + badIndex + badIndex + badIndex + index + yesNo +
                                   "Valeur invalide.\nAttendu : Y ou N.\n" + yesNo + yesNo + "Erreur\n");
}

TEST(DialogProviderConsole, RefusesALineLongerThanAnyAnswerRatherThanCutItShort) {
    // Cut at 256 characters, the second line would read as "y".
    Console console(std::string(300, '1') + "\n1234\ny" + std::string(300, ' ') + "\nn\n");
    EXPECT_EQ(console.provider.getPin({}), support::Secret("1234"));
    EXPECT_FALSE(console.provider.waitUserAction("Carte", CardType::VITALE));

    const std::string pin = "Code pin de la carte CPS :  ";
    const std::string yesNo = "Carte: (Y/N): ";
    EXPECT_EQ(console.shown(), pin + "Valeur invalide.\nAttendu : de 4 à 16 chiffres.\n" + pin + yesNo +
                                   "Valeur invalide.\nAttendu : Y ou N.\n" + yesNo);
}

TEST(DialogProviderConsole, ShowsTheNamesOfTheCardOnTheirOwnLines) {
    Console console("1\n");
    const std::vector<TAsnBeneficiaire> forged{{.ident = {{.nomUsuel = "A\n2 - FORGED", .prenomUsuel = "B\r\x1b[1A"}}},
                                               {}};
    EXPECT_EQ(console.provider.selectBeneficiaire(forged), 1);
    EXPECT_EQ(console.shown(), "Selectionnez l'index du bénéficiaire : \n0 - A\\n2 - FORGED B\\r\\x1b[1A\n1 -  \n ");
}

TEST(DialogProviderConsole, GivesUpAtTheEndOfTheInput) {
    Console console("");
    EXPECT_EQ(console.provider.getPin({}), std::nullopt);
    EXPECT_EQ(console.provider.selectBeneficiaire(FAMILY), std::nullopt);
    EXPECT_FALSE(console.provider.waitUserAction("", CardType::VITALE));
}

TEST(DialogProviderConsole, ATerminalDoesNotShowThePin) {
    int screen = 0;
    int terminal = 0;
    ASSERT_EQ(::openpty(&screen, &terminal, nullptr, nullptr, nullptr), 0);
    const auto echoes = [screen] {
        termios mode{};
        return ::tcgetattr(screen, &mode) == 0 && (mode.c_lflag & ECHO);
    };
    Console console(terminal);

    auto pin = std::async(std::launch::async, [&] { return console.provider.getPin({}); });
    while (echoes())
        std::this_thread::yield();
    type(screen, "9876\n");
    EXPECT_EQ(pin.get(), support::Secret("9876"));
    EXPECT_TRUE(echoes());

    char shown[16]{};
    ASSERT_GT(::read(screen, shown, sizeof shown - 1), 0);
    EXPECT_STREQ(shown, "\r\n");
    ::close(screen);
}
