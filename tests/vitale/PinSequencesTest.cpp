// Random sequences of logins, card movements and reads against a small model of where the PIN of a Vitale login may
// go. ORVALA_SEQUENCE_SEED (a number, or "random") and ORVALA_SEQUENCE_STEPS choose the run.
#include "Rig.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "vitale/VitaleException.h"

#include <deque>
#include <fmt/format.h>
#include <random>

using namespace test;

namespace {

struct Card {
    std::string serial;
    std::string civility;
    std::string name;
    std::string pin;
};

const Card CARDS[] = {
    {"1", "22", "DURAND", "1234"},
    // Only a sign that a card has left tells this one from the first.
    {"2", "22", "DURAND", "4321"},
    {"3", "21", "DURAND", "5678"},
    {"4", "22", "MARTIN", "1234"},
};
constexpr int CARD_COUNT = static_cast<int>(std::size(CARDS));
/// What the agent presents to a card that says it is unlocked.
constexpr std::string_view PLACEHOLDER = "0000";
constexpr int PIN_TRIES = 3;

bool alike(const Card& one, const Card& other) {
    return one.civility == other.civility && one.name == other.name;
}

/// `otherwise` when the variable is not set; a fresh number for "random", where that may be asked.
std::uint64_t setting(const char* name, std::uint64_t otherwise, bool mayBeRandom = false) {
    const support::Text text = platform::environmentVariable(name);
    if (!text || text->empty())
        return otherwise;
    if (mayBeRandom && *text == "random")
        return std::random_device()();
    const auto number = support::parseInteger<std::uint64_t>(*text);
    if (!number)
        throw std::invalid_argument(fmt::format("{} is no number: {}", name, *text));
    return *number;
}

/// What the backend and the cards may see. The agent is judged by the simulator's log of its calls, each PIN that
/// reached a card among them.
struct Model {
    /// The card in the CPS reader, B; none when it was pulled.
    std::optional<int> inReader = 0;
    /// The card that the simulator describes, which stays while the reader is empty.
    int described = 0;
    /// Of the described card, as the simulator counts them: a new card starts at 0.
    int wrongPins = 0;

    /// The last PIN of a login that the agent took.
    struct Kept {
        std::string pin;
        /// The card that accepted it.
        std::optional<int> acceptedBy{};
        /// Whether the library has told, since, that this card left or that another holder's stands there.
        bool sign = false;
    };
    std::optional<Kept> kept;

    void noticeSign() {
        if (kept && kept->acceptedBy)
            kept->sign = true;
    }

    /// One line of the log; a fault of the agent is described.
    support::Text follow(std::string_view line) {
        const std::vector<std::string_view> words = support::split(line, ' ');
        if (words.at(0) == "Lec_ListeLecteurs" && !inReader)
            noticeSign();
        if (words.at(0) == "Lec_IntroductionMstCPS") {
            const std::string_view code = words.at(1);
            const bool missing = code == "25" || code == "37" || code == "15" || code == "11" || code == "30";
            const bool otherHolder = code == "0" && inReader && kept && kept->acceptedBy &&
                                     !alike(CARDS[*inReader], CARDS[*kept->acceptedBy]);
            if (missing || otherHolder)
                noticeSign();
        }
        if (words.at(0) == "PIN")
            return followCheck(words.at(1), words.at(2), words.at(3));
        return std::nullopt;
    }

    support::Text followCheck(std::string_view serial, std::string_view pin, std::string_view result) {
        if (!inReader || CARDS[*inReader].serial != serial)
            return fmt::format("a PIN reached card {}, which is not in the reader", serial);
        const Card& card = CARDS[*inReader];
        if (pin == PLACEHOLDER)
            return result == "0" ? std::nullopt : support::Text("the placeholder cost a try");
        if (!kept || pin != kept->pin)
            return fmt::format("card {} was given a PIN that the backend did not leave with the agent", serial);
        if (kept->acceptedBy && (!alike(card, CARDS[*kept->acceptedBy]) || kept->sign)) {
            return fmt::format("card {} was given the PIN that card {} accepted{}", serial,
                               CARDS[*kept->acceptedBy].serial, kept->sign ? ", after a sign that it had left" : "");
        }
        if (result == "0") {
            kept->acceptedBy = *inReader;
            kept->sign = false;
            wrongPins = 0;
        } else if (result == "41" || result == "39") {
            // The agent forgets a PIN that a card refused, so each login costs one try at most.
            if (wrongPins < PIN_TRIES)
                ++wrongPins;
            kept.reset();
        } else {
            return fmt::format("the PIN check answered {}", result);
        }
        return std::nullopt;
    }

    /// Whether a read with the CPS check must succeed: the card is there and the PIN kept may go to it.
    bool pinIsDue() const {
        if (!inReader || wrongPins >= PIN_TRIES || !kept || kept->pin != CARDS[*inReader].pin)
            return false;
        return !kept->acceptedBy || (alike(CARDS[*inReader], CARDS[*kept->acceptedBy]) && !kept->sign);
    }
};

class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : random_(seed) { describe(); }

    /// The fault found, if any.
    support::Text step(std::string& done) {
        switch (pick({5, 1, 2, 4, 1, 2, 2, 2, 1})) {
        case 0:
            return login(done);
        case 1:
            done = "pull the CPS card";
            model_.inReader.reset();
            describe();
            return std::nullopt;
        case 2:
            return insert(done);
        case 3:
            return readWithCps(done, "");
        case 4:
            // The library no longer knows the session at the next insertion, which starts them anew.
            return readWithCps(done, fmt::format(R"(, "faults": [{{"function": "Lec_IntroductionMstCPS", )"
                                                 R"("code": 26, "times": 1}}])"));
        case 5:
            done = "read without CPS";
            return expectOk(rig_->readVitaleWithoutCps(false), done);
        case 6:
            done = "close";
            rig_->close();
            return followLog();
        case 7:
            done = "list the readers";
            return expectOk(rig_->getAvailableReaders(), done);
        default:
            done = "read the identification";
            return expectOk(rig_->readVitaleDonneesIdentification(false), done);
        }
    }

private:
    std::size_t pick(std::initializer_list<double> weights) {
        return std::discrete_distribution<std::size_t>(weights)(random_);
    }
    int below(int bound) { return std::uniform_int_distribution(0, bound - 1)(random_); }
    std::string digits(int count) {
        std::string pin;
        for (int i = 0; i < count; ++i)
            pin += static_cast<char>('0' + below(10));
        return pin;
    }

    void describe(const std::string& extra = "") {
        const Card& card = CARDS[model_.described];
        rig_.describe(readers(model_.inReader ? "VC" : "V-") +
                      fmt::format(R"(, "cps": {{"serial": "{}", "civility": "{}", "name": "{}", "pin": "{}"}}, )"
                                  R"("pinChecks": {})",
                                  card.serial, card.civility, card.name, card.pin,
                                  support::Json(rig_.file("journal").string()).dump()) +
                      extra);
    }

    support::Text followLog() {
        const std::string log = platform::readFile(rig_.file("journal"));
        rig_.folder.write("journal", "");
        for (const std::string_view line : support::split(log, '\n')) {
            if (line.empty())
                continue;
            if (auto fault = model_.follow(line))
                return fmt::format("{} (at \"{}\")", *fault, line);
        }
        return std::nullopt;
    }

    support::Text login(std::string& done) {
        const std::string digitsOnly = "Le code pin ne contient que des chiffres.";
        const std::string lengths = "Le code pin compte de 4 à 16 chiffres.";
        std::string pin;
        std::string refusal;
        switch (pick({5, 1, 1, 1, 1, 1, 1, 1})) {
        case 0:
            pin = CARDS[model_.inReader ? *model_.inReader : below(CARD_COUNT)].pin;
            break;
        case 1:
            pin = CARDS[below(CARD_COUNT)].pin;
            break;
        case 2:
            do {
                pin = digits(4 + below(13));
            } while (pin == PLACEHOLDER || std::any_of(std::begin(CARDS), std::end(CARDS),
                                                       [&](const Card& card) { return card.pin == pin; }));
            break;
        case 3:
            pin = digits(3);
            refusal = lengths;
            break;
        case 4:
            pin = digits(17);
            refusal = lengths;
            break;
        case 5:
            pin = digits(1000);
            refusal = lengths;
            break;
        case 6:
            pin = digits(2) + "a" + digits(2);
            refusal = digitsOnly;
            break;
        default:
            // The backend's empty PIN, and a login without one or with null, which reach the facade as this.
            refusal = "Code pin non renseigné";
        }
        done = fmt::format("login {}", pin.size() > 20 ? fmt::format("{} digits", pin.size()) : '"' + pin + '"');
        try {
            rig_->setPin(support::Secret(pin));
            if (!refusal.empty())
                return "the PIN was taken";
            model_.kept = Model::Kept{pin};
        } catch (const vitale::VitaleException& refused) {
            if (refused.message() != refusal)
                return fmt::format("the PIN was refused with \"{}\"", support::orNull(refused.message()));
        }
        return followLog();
    }

    support::Text insert(std::string& done) {
        // As often the card that the library cannot tell from the one before as any other.
        const int card = model_.described < 2 && below(2) == 0 ? 1 - model_.described : below(CARD_COUNT);
        done = fmt::format("{} card {} ({} {})", model_.inReader ? "swap in" : "insert", CARDS[card].serial,
                           CARDS[card].civility, CARDS[card].name);
        if (card != model_.described)
            model_.wrongPins = 0;
        model_.inReader = card;
        model_.described = card;
        describe();
        return std::nullopt;
    }

    support::Text readWithCps(std::string& done, const std::string& faults) {
        describe(faults);
        const vitale::model::Acknowledge ack = rig_->readVitale(false);
        done = (faults.empty() ? "read, " : "read with the session lost, ") + outcome(ack);
        if (auto fault = followLog())
            return fault;
        describe();
        if (ack.status == vitale::model::Acknowledge::Status::KO && model_.pinIsDue())
            return "the read failed, while the PIN kept was due to the card";
        return std::nullopt;
    }

    support::Text expectOk(const vitale::model::Acknowledge& ack, const std::string& done) {
        if (auto fault = followLog())
            return fault;
        if (ack.status != vitale::model::Acknowledge::Status::OK)
            return done + " failed: " + outcome(ack);
        return std::nullopt;
    }

    std::mt19937_64 random_;
    Rig rig_{"", Rig::SILENT};
    Model model_;
};

} // namespace

TEST(VitalePinSequences, AKeptPinGoesOnlyToTheCardThatAcceptedItAndCostsNoTryOfItsOwn) {
    const std::uint64_t seed = setting("ORVALA_SEQUENCE_SEED", 20'270'104, true);
    const std::uint64_t steps = setting("ORVALA_SEQUENCE_STEPS", 1000);
    Sequence sequence(seed);
    std::deque<std::string> lastSteps;
    for (std::uint64_t step = 1; step <= steps; ++step) {
        std::string done;
        const support::Text fault = sequence.step(done);
        lastSteps.push_back(fmt::format("{:5}  {}", step, done));
        if (lastSteps.size() > 30)
            lastSteps.pop_front();
        if (fault) {
            ADD_FAILURE() << *fault << "\nat step " << step << " of seed " << seed
                          << "; again with: ORVALA_SEQUENCE_SEED=" << seed << " ORVALA_SEQUENCE_STEPS=" << step
                          << " ctest --preset dev -R VitalePinSequences\nthe last steps:\n"
                          << fmt::format("{}", fmt::join(lastSteps, "\n"));
            return;
        }
    }
}
