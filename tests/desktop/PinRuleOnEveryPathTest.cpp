// Every way by which a PIN comes to a card, tried on each side with the same PINs against that side's one rule: the
// backend's login through the session handler, the facade's setPin, the PIN window by its keys and by a paste, and on
// the Vitale side the console and the CPS check behind a provider that checks nothing. The simulators' logs tell what
// reached the cards: a PIN that breaks the rule reaches none, and one that keeps it goes to the card, once.

#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"
#include "cps/CpsFactory.h"
#include "cps/CpsSimulator.h"
#include "cps/providers/NoPinProvider.h"
#include "cps/providers/PinProviderFrame.h"
#include "desktop/FakeFacades.h"
#include "desktop/User.h"
#include "platform/Files.h"
#include "vitale/PinRule.h"
#include "vitale/Rig.h"
#include "vitale/VitaleException.h"
#include "vitale/providers/DialogProviderConsole.h"
#include "vitale/providers/DialogProviderPopup.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <unistd.h>

using namespace test;
using support::Json;

namespace {

/// What a side's rule says of a PIN.
enum class Verdict { TAKEN, NOT_DIGITS, LENGTHS, NO_PIN };

struct Entry {
    const char* what;
    std::string pin;
    Verdict verdict;
};
using Table = std::vector<Entry>;

Verdict verdictOf(const support::PinRule& rule, const std::string& pin) {
    if (pin.empty())
        return Verdict::NO_PIN;
    const std::optional<std::string> refusal = rule.refusal(pin);
    if (!refusal)
        return Verdict::TAKEN;
    return *refusal == support::PinRule::DIGITS_ONLY ? Verdict::NOT_DIGITS : Verdict::LENGTHS;
}

/// The same PINs for each side, made from its card's PIN, as long as the side's shortest, and the side's longest
/// length; `others` come before the two that the card is given, the wrong one and then its own.
Table tableOf(const std::string& right, std::size_t longest, const Table& others = {}) {
    std::string letter = right;
    letter[1] = 'a';
    std::string blank = right;
    blank[1] = ' ';
    // The digits' keys on the top row of a French keyboard, without Shift.
    const std::vector<std::string> topRow{"à", "&", "é", "\"", "'", "(", "-", "è", "_", "ç"};
    std::string french;
    // U+FF10 and after.
    std::string fullWidth;
    for (const char digit : right) {
        const auto value = static_cast<std::size_t>(digit - '0');
        french += topRow.at(value);
        fullWidth += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + value));
    }
    std::string wrong;
    for (std::size_t at = 0; at < longest; ++at)
        wrong += static_cast<char>('1' + at % 9);
    Table table{
        {"with a letter in it", letter, Verdict::NOT_DIGITS},
        {"with a blank in it", blank, Verdict::NOT_DIGITS},
        {"on the top row of a French keyboard without Shift", french, Verdict::NOT_DIGITS},
        {"in full-width digits", fullWidth, Verdict::NOT_DIGITS},
        {"nothing", "", Verdict::NO_PIN},
        {"one digit short of the shortest", right.substr(1), Verdict::LENGTHS},
        {"one digit past the longest", wrong + '0', Verdict::LENGTHS},
    };
    table.insert(table.end(), others.begin(), others.end());
    table.push_back({"as long as the longest, and wrong", wrong, Verdict::TAKEN});
    table.push_back({"as long as the shortest, and right", right, Verdict::TAKEN});
    return table;
}

/// What a path did with a PIN: what it answered, and what reached the card (the PINs, or their lengths where the
/// card's log tells no more).
struct Outcome {
    std::string answer;
    std::vector<std::string> presented;

    bool operator==(const Outcome&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
        return out << '"' << outcome.answer << "\", presented: " << support::toString(outcome.presented);
    }
};

/// A path to the card: it is given every PIN of the table in turn, and tells what came of each.
struct Path {
    const char* name;
    std::function<std::vector<Outcome>(const Table&)> run;
    /// What the path must have done, by the side's rule.
    std::function<Outcome(const Entry&)> expected;
};

/// Checks the table against the side's rule, then every path against the table.
void tryEveryPath(const support::PinRule& rule, const Table& table, const std::vector<Path>& paths) {
    for (const Entry& entry : table)
        ASSERT_EQ(verdictOf(rule, entry.pin), entry.verdict) << entry.what;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const std::vector<Outcome> outcomes = path.run(table);
        ASSERT_EQ(outcomes.size(), table.size());
        for (std::size_t at = 0; at < table.size(); ++at)
            EXPECT_EQ(outcomes[at], path.expected(table[at])) << table[at].what;
    }
}

/// The backend's end of a session, through the session handler as a frame comes.
class Backend : agent::stomp::StompSession {
public:
    Backend(cps::CpsFacade& cps, vitale::VitaleFacade& vitale)
        : handler_(
              cps, vitale, "ID", [] {}, commands_) {
        handler_.afterConnected(*this);
    }

    /// "true", or the message of the error.
    std::string ask(Json request) {
        replies_.clear();
        handler_.handleMessage(*this, {"MESSAGE", {{"destination", "/topic/cps/ID"}}, request.dump()});
        commands_.waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(replies_.size(), 1U);
        const Json reply = Json::parse(replies_.at(0));
        return reply["error"].is_object() ? reply["error"]["message"].get<std::string>() : reply["booleanValue"].dump();
    }

private:
    void subscribe(const std::string&) override {}
    void sendJson(const std::string&, std::string json) override { replies_.push_back(std::move(json)); }
    void drop(const std::string& reason) override { ADD_FAILURE() << "Link dropped: " << reason; }

    std::vector<std::string> replies_;
    agent::stomp::CommandThread commands_{"commands"};
    agent::OrxAgentStompSessionHandler handler_;
};

/// One key for each character, as a keyboard gives it, into what has the focus.
void typeKeys(const std::string& text) {
    QWidget& field = user::keyboard();
    for (const QChar each : QString::fromStdString(text)) {
        const auto key = each.unicode() < 0x100 ? Qt::Key(each.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, &field, key, QString(each), Qt::NoModifier);
    }
}

const std::string PASTE_REFUSED = "Le texte collé n'a pas été pris. ";

/// What the PIN window of one question did with each PIN of the table, given by its keys or pasted, then Enter: the
/// message that it showed, or the result of `read` once it is over. Each PIN the card refuses brings the question
/// again; the last PIN of the table must be the card's.
std::vector<Outcome> enterInWindow(const Table& table, bool pasted, const std::function<std::string()>& read,
                                   const std::function<std::vector<std::string>()>& presented) {
    const LogCapture log(support::LogLevel::Debug);
    const auto prompts = [&] { return std::ranges::count(log.lines(), "DEBUG _putLock()"); };
    user::Call call(read);
    user::waitUntil([&] { return prompts() == 1; });
    std::vector<Outcome> outcomes;
    presented();
    // The result of the read, once it is over.
    support::Text over;
    for (const Entry& entry : table) {
        if (over) {
            outcomes.push_back({"the read was over", {}});
            continue;
        }
        const auto asked = prompts();
        auto& field = user::find<QLineEdit>(user::window(), "pinPasswordField");
        if (pasted) {
            QApplication::clipboard()->setText(QString::fromStdString(entry.pin));
            QTest::keyClick(&user::keyboard(), Qt::Key_V, Qt::ControlModifier);
        } else {
            typeKeys(entry.pin);
        }
        // A paste that the field refused leaves nothing to validate, and the message says why.
        if (!pasted || !field.text().isEmpty() || entry.pin.empty())
            QTest::keyClick(&field, Qt::Key_Return);
        Outcome outcome;
        if (!user::visibleWindows().empty()) {
            outcome.answer = user::message();
        } else {
            user::waitUntil([&] { return call.hasReturned() || prompts() > asked; });
            if (call.hasReturned())
                over = call.result();
            outcome.answer = over ? *over : user::message();
        }
        outcome.presented = presented();
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

// The CPS side: a card whose module gives other lengths than the Vitale side's, so that a path that took another
// rule than the card's would be seen.

constexpr const char* CPS_PIN = "246813";
const std::string CPS_CARD = R"({"readers": [{"card": {"pin": "246813", "pinLengths": [6, 8]}}]})";
const std::string CPS_LENGTHS = "Le code pin compte de 6 à 8 chiffres.";
const std::string WRONG_PIN = "Erreur de saisie du code PIN";
const std::string CPS_NO_PIN = "Veuillez saisir un code pin.";

const Table CPS_TABLE = tableOf(CPS_PIN, 8,
                                {{"as long as the Vitale side's shortest", "2468", Verdict::LENGTHS},
                                 {"as long as the Vitale side's longest", "2468135791357913", Verdict::LENGTHS}});

/// The lengths of the PINs that reached the card since the last time.
std::vector<std::string> cpsLogins(const CpsSimulator& simulator, std::size_t& seen) {
    const std::vector<nlohmann::json> logins = simulator.calls("C_Login");
    std::vector<std::string> lengths;
    for (std::size_t at = seen; at < logins.size(); ++at)
        lengths.push_back(std::to_string(logins[at].value("pinLength", -1)));
    seen = logins.size();
    return lengths;
}

std::vector<std::string> cpsPresented(const Entry& entry) {
    return entry.verdict == Verdict::TAKEN ? std::vector{std::to_string(entry.pin.size())} : std::vector<std::string>();
}

/// What the facade answers, by the backend or setPin.
Outcome cpsLoginOutcome(const Entry& entry) {
    switch (entry.verdict) {
    case Verdict::TAKEN:
        return {entry.pin == CPS_PIN ? "true" : WRONG_PIN, cpsPresented(entry)};
    case Verdict::NO_PIN:
        return {CPS_NO_PIN, {}};
    case Verdict::NOT_DIGITS:
    case Verdict::LENGTHS:
        // Refused before the card, as the card would refuse it.
        return {WRONG_PIN, {}};
    }
    return {};
}

/// What the window shows: the rule's words for a PIN that it refuses.
Outcome cpsWindowOutcome(const support::PinRule& rule, const Entry& entry, bool pasted) {
    if (entry.verdict == Verdict::TAKEN)
        return {entry.pin == CPS_PIN ? "MARTIN" : "[PIN_ERROR] Code pin incorrect.", cpsPresented(entry)};
    const std::string refusal = *rule.refusal(entry.pin, "[NO_PIN_ERROR] " + CPS_NO_PIN);
    return {pasted && entry.verdict == Verdict::NOT_DIGITS ? PASTE_REFUSED + refusal : refusal, {}};
}

// The Vitale side: the bounds are the same for every card.

constexpr const char* VITALE_PIN = "1234";
const std::string VITALE_LENGTHS = "Le code pin compte de 4 à 16 chiffres.";

const Table VITALE_TABLE = tableOf(VITALE_PIN, 16);

/// The standard input holds what the user types, and ends after it; what goes to the standard output is told.
class Console {
public:
    explicit Console(std::string_view typed) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], typed.data(), typed.size()), std::ssize(typed));
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
    }
    Console(const Console&) = delete;
    ~Console() {
        ::dup2(previousInput_, STDIN_FILENO);
        ::close(previousInput_);
    }

    std::string shows(const std::function<void()>& questions) const {
        testing::internal::CaptureStdout();
        questions();
        return testing::internal::GetCapturedStdout();
    }

private:
    const int previousInput_ = ::dup(STDIN_FILENO);
};

/// The reader library's card, whose PINs the simulator writes down as they reach it.
class VitaleCard {
public:
    VitaleCard() : rig(pinChecks()) {}
    explicit VitaleCard(Rig::Provider provider) : rig(pinChecks(), provider) {}

    /// The PINs that reached the card since the last time.
    std::vector<std::string> presented() const {
        std::vector<std::string> pins;
        std::error_code missing;
        if (!std::filesystem::exists(file(), missing))
            return pins;
        const std::string checks = platform::readFile(file());
        for (const std::string_view line : support::split(checks, '\n')) {
            const std::vector<std::string_view> words = support::split(line, ' ');
            // A card that the check has unlocked is given a placeholder, which no user typed.
            if (words.size() == 4 && words[2] != "0000")
                pins.emplace_back(words[2]);
        }
        folder_.write("pins", "");
        return pins;
    }

private:
    // Where the simulator writes, made before the rig that names it.
    const TemporaryFolder folder_;

    std::string pinChecks() const { return R"("pinChecks": )" + Json(platform::toUtf8(file())).dump(); }
    std::filesystem::path file() const { return folder_.path() / "pins"; }

public:
    Rig rig;
};

} // namespace

TEST(PinRuleOnEveryPathThreads, TheCpsCardsLengthsHoldForTheBackendTheFacadeAndTheWindow) {
    CpsSimulator simulator(CPS_CARD);
    std::size_t seen = 0;
    std::vector<Path> paths;
    const support::PinRule rule = [&] {
        const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::NoPinProvider>());
        return facade->getPinRule(0);
    }();
    ASSERT_EQ(rule.refusal("12345"), CPS_LENGTHS);

    paths.push_back({"CPS_LOGIN",
                     [&](const Table& table) {
                         const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(),
                                                                     std::make_shared<cps::NoPinProvider>());
                         FakeVitaleFacade vitale;
                         Backend backend(*facade, vitale);
                         std::vector<Outcome> outcomes;
                         cpsLogins(simulator, seen);
                         for (const Entry& entry : table) {
                             // A card still logged in would judge the PIN against the one it took.
                             facade->close();
                             const std::string answer =
                                 backend.ask({{"command", "CPS_LOGIN"}, {"readerId", 0}, {"pin", entry.pin}});
                             outcomes.push_back({answer, cpsLogins(simulator, seen)});
                         }
                         return outcomes;
                     },
                     cpsLoginOutcome});
    paths.push_back({"setPin",
                     [&](const Table& table) {
                         const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(),
                                                                     std::make_shared<cps::NoPinProvider>());
                         std::vector<Outcome> outcomes;
                         cpsLogins(simulator, seen);
                         for (const Entry& entry : table) {
                             facade->close();
                             std::string answer = "true";
                             try {
                                 facade->setPin(support::Secret(entry.pin));
                             } catch (const cps::CpsException& failure) {
                                 answer = failure.what();
                             }
                             outcomes.push_back({answer, cpsLogins(simulator, seen)});
                         }
                         return outcomes;
                     },
                     cpsLoginOutcome});
    for (const bool pasted : {false, true}) {
        paths.push_back({pasted ? "the window, by a paste" : "the window, by its keys",
                         [&, pasted](const Table& table) {
                             const auto facade = cps::CpsFactory::create(CpsSimulator::modulePath(),
                                                                         std::make_shared<cps::PinProviderFrame>());
                             cpsLogins(simulator, seen);
                             return enterInWindow(
                                 table, pasted, [&] { return facade->readInfo().namePs.nomPatronymique.value_or("?"); },
                                 [&] { return cpsLogins(simulator, seen); });
                         },
                         [&, pasted](const Entry& entry) { return cpsWindowOutcome(rule, entry, pasted); }});
    }
    tryEveryPath(rule, CPS_TABLE, paths);
}

TEST(PinRuleOnEveryPathThreads, TheVitaleSidesRuleHoldsForTheBackendTheFacadeTheWindowTheConsoleAndTheCheckItself) {
    const support::PinRule& rule = vitale::PIN_RULE;
    ASSERT_EQ(rule.refusal("123"), VITALE_LENGTHS);
    ASSERT_EQ(rule.expectation(), "de 4 à 16 chiffres");
    const std::string noPin = "Code pin non renseigné";
    const std::string unanswered = "ERR_PINCODE_INACTIF: " + noPin;
    std::vector<Path> paths;

    // Without dialogs, the card is given the last PIN that the rule took: a PIN refused leaves the one before.
    const auto silentOutcome = [&](const Entry& entry) {
        if (entry.verdict == Verdict::TAKEN)
            return Outcome{"true", {entry.pin}};
        return Outcome{*rule.refusal(entry.pin, noPin), {VITALE_PIN}};
    };
    paths.push_back({"VITALE_LOGIN",
                     [&](const Table& table) {
                         VitaleCard card(Rig::SILENT);
                         FakeCpsFacade cps;
                         Backend backend(cps, *card.rig.facade);
                         std::vector<Outcome> outcomes;
                         for (const Entry& entry : table) {
                             EXPECT_EQ(backend.ask({{"command", "VITALE_LOGIN"}, {"pin", VITALE_PIN}}), "true");
                             const std::string answer = backend.ask({{"command", "VITALE_LOGIN"}, {"pin", entry.pin}});
                             // The card wants its PIN again after a close: the one kept.
                             backend.ask({{"command", "VITALE_CLOSE"}});
                             backend.ask({{"command", "VITALE_READ"}});
                             outcomes.push_back({answer, card.presented()});
                         }
                         return outcomes;
                     },
                     silentOutcome});
    paths.push_back({"setPin",
                     [&](const Table& table) {
                         VitaleCard card(Rig::SILENT);
                         std::vector<Outcome> outcomes;
                         for (const Entry& entry : table) {
                             card.rig->setPin(support::Secret(VITALE_PIN));
                             std::string answer = "true";
                             try {
                                 card.rig->setPin(support::Secret(entry.pin));
                             } catch (const vitale::VitaleException& refusal) {
                                 answer = refusal.message().value_or("");
                                 EXPECT_EQ(refusal.getCodeRetour(), 41);
                             }
                             card.rig->close();
                             card.rig->readVitale(false);
                             outcomes.push_back({answer, card.presented()});
                         }
                         return outcomes;
                     },
                     silentOutcome});
    paths.push_back({"the CPS check, behind a provider that checks nothing",
                     [&](const Table& table) {
                         VitaleCard card;
                         std::vector<Outcome> outcomes;
                         for (const Entry& entry : table) {
                             card.rig.user->pins = {entry.pin};
                             const std::string answer = outcome(card.rig->readVitale(false));
                             card.rig->close();
                             outcomes.push_back({answer, card.presented()});
                         }
                         return outcomes;
                     },
                     [&](const Entry& entry) {
                         if (entry.verdict != Verdict::TAKEN)
                             return Outcome{"ERR_PINCODE_INACTIF: " + *rule.refusal(entry.pin, noPin), {}};
                         // A wrong PIN asks the provider again, which has no more.
                         return Outcome{entry.pin == VITALE_PIN ? "OK" : unanswered, {entry.pin}};
                     }});
    for (const bool pasted : {false, true}) {
        paths.push_back(
            {pasted ? "the window, by a paste" : "the window, by its keys",
             [&, pasted](const Table& table) {
                 VitaleCard card;
                 const auto facade =
                     card.rig.create(std::make_shared<vitale::providers::DialogProviderPopup>()).vitaleFacade;
                 return enterInWindow(
                     table, pasted, [&] { return outcome(facade->readVitale(false)); },
                     [&] { return card.presented(); });
             },
             [&, pasted](const Entry& entry) {
                 if (entry.verdict == Verdict::TAKEN)
                     return Outcome{entry.pin == VITALE_PIN ? "OK" : "Code pin invalide, il vous reste 2 essai(s)",
                                    {entry.pin}};
                 const std::string refusal = *rule.refusal(entry.pin, "Veuillez saisir un code pin.");
                 return Outcome{pasted && entry.verdict == Verdict::NOT_DIGITS ? PASTE_REFUSED + refusal : refusal, {}};
             }});
    }
    paths.push_back(
        {"the console",
         [&](const Table& table) {
             VitaleCard card;
             const auto facade =
                 card.rig.create(std::make_shared<vitale::providers::DialogProviderConsole>()).vitaleFacade;
             // The log writes on the standard output too, where the console's questions go.
             const LogCapture quiet(support::LogLevel::Off);
             std::vector<Outcome> outcomes;
             for (const Entry& entry : table) {
                 std::string read;
                 const std::string shown =
                     Console(entry.pin + '\n').shows([&] { read = outcome(facade->readVitale(false)); });
                 facade->close();
                 outcomes.push_back(
                     {support::replaceAll(shown, "Code pin de la carte CPS :  ", "? ") + read, card.presented()});
             }
             return outcomes;
         },
         [&](const Entry& entry) {
             if (entry.verdict != Verdict::TAKEN)
                 return Outcome{"? Valeur invalide.\nAttendu : " + rule.expectation() + ".\n? " + unanswered, {}};
             // A wrong PIN asks again, and the input has ended.
             return Outcome{entry.pin == VITALE_PIN ? "? OK" : "? ? " + unanswered, {entry.pin}};
         }});
    tryEveryPath(rule, VITALE_TABLE, paths);
}
