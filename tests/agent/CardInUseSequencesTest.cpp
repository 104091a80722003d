// The CPS side of the agent through random sequences of backend commands, card moves and card faults, each step
// checked against a small model of what may be. The commands go through the session handler, as the backend's
// frames do, to the CPS facade on the simulated cards, without dialogs; the simulator's call log is the witness of
// what reached the cards.
//
// ORVALA_SEQUENCE_SEED (a number, or "random") and ORVALA_SEQUENCE_STEPS choose the sequence. A failure prints
// both, and the steps that led to it.

#include "agent/stomp/client/stomp/OrxAgentStompSessionHandler.h"
#include "cps/CardFixture.h"
#include "support/Json.h"

#include <QCoreApplication>
#include <deque>
#include <random>

using support::Json;
using namespace test;

namespace {

struct Holder {
    const char* name;
    const char* card;
    const char* pin;
};
// The index in this table is the holder's identity throughout the model: readers, tries, accepted
// and unblocked all go by it.
constexpr Holder HOLDERS[] = {
    {"MARTIN", "2900000001", "1234"},
    {"DURAND", "2900000002", "4321"},
    // DURAND's PIN: a PIN kept for his card would open this one.
    {"PETIT", "2900000003", "4321"},
};
constexpr int HOLDER_COUNT = 3;
constexpr int READERS = 3;
constexpr int MAX_TRIES = 3;
constexpr std::uint64_t USUAL_SEED = 1;
constexpr int USUAL_STEPS = 400;
/// What a step may tell of the steps before it.
constexpr std::size_t TAIL = 25;

// checkReply compares both messages with the reply word for word, so a change of wording in the
// facade must be made here too.
const std::string REMOVED = "La carte CPS en cours d'utilisation a été retirée de son lecteur.";
const std::string CHANGED = "Une autre carte a pris la place de la carte CPS en cours d'utilisation.";
const support::Bytes DOCUMENT = support::toBytes("Ordonnance du Dr Martin, à signer");

/// The sequences hold no Vitale command.
struct NoVitale final : vitale::VitaleFacade {
    // Throws rather than give an empty answer, so that a command routed to the wrong facade cannot
    // pass for one that worked.
    [[noreturn]] static void unused() { throw std::logic_error("No Vitale command in these sequences"); }

    vitale::model::Acknowledge readVitaleWithoutCps(bool) override { unused(); }
    void close() override { unused(); }
    vitale::model::Acknowledge getAvailableReaders() override { unused(); }
    vitale::DialogProvider& getDialogProvider() override { unused(); }
    vitale::model::InformationAPI getInformationsAPI() override { unused(); }
    vitale::model::Acknowledge readVitale(bool) override { unused(); }
    vitale::model::Acknowledge readVitaleDonneesIdentification(bool) override { unused(); }
    void selectReader(const std::string&) override { unused(); }
    void setPin(support::Secret) override { unused(); }
};

/// The backend's end of the session: the replies, in order.
struct Backend : agent::stomp::StompSession {
    // Emptied before each command, after which exactly one reply is expected.
    std::vector<std::string> replies;

    void subscribe(const std::string&) override {}
    void sendJson(const std::string&, std::string json) override { replies.push_back(std::move(json)); }
    void drop(const std::string& reason) override { throw std::logic_error("Link dropped: " + reason); }
};

/// What the simulator is told to do in the middle of an operation, in the reader of `reader`.
struct Fault {
    std::string call;
    // Counted from the moment the fault was described to the simulator, not from the start of the
    // sequence: 1 is the next such call.
    int nth = 1;
    int reader = 0;
    bool logout = false;
    bool changesCard = false;
    /// The holder whose card it puts there; none pulls the card out.
    std::optional<int> card{};
    // Set by followCalls, so that a fault counts once. description() does not tell it, hence each
    // new description comes with the faults cleared or replaced.
    bool struck = false;
};

/// What may be: the cards in the readers as the simulator holds them, the card in use, the reader that the backend
/// named last, what each card knows of its PIN, and the faults that wait.
struct Model {
    // MARTIN's card starts in reader 0 and DURAND's in reader 1; reader 2 is empty and PETIT's
    // card lies outside.
    std::array<std::optional<int>, READERS> readers{0, 1, std::nullopt};
    std::array<bool, READERS> keepsSessions{};
    // Set by an accepted login and kept after a close or a removal, since the replies are still
    // judged by which card was in use.
    std::optional<int> inUse;
    int readerInUse = 0;
    std::optional<int> selected;
    std::array<int, HOLDER_COUNT> tries{MAX_TRIES, MAX_TRIES, MAX_TRIES};
    // Once true it stays true. It allows the agent to present a PIN again by itself, though only
    // to the card in use.
    std::array<bool, HOLDER_COUNT> accepted{};
    /// How many times each card was unblocked, which its description tells.
    std::array<int, HOLDER_COUNT> unblocked{};
    std::vector<Fault> faults;
    // The calls by name since the last description, to be compared with the nth of a fault.
    std::map<std::string, int> calls;
    /// The card in use has stayed logged in and in its reader since its login was accepted: whatever needs it works.
    bool intact = false;

    // True again when the card comes back to its reader, while intact stays false until a new
    // login is accepted.
    bool isInItsReader() const { return inUse && readers[static_cast<std::size_t>(readerInUse)] == inUse; }
    std::optional<int> holderOf(const std::string& card) const {
        for (int holder = 0; holder < HOLDER_COUNT; ++holder) {
            if (card == HOLDERS[holder].card)
                return holder;
        }
        return std::nullopt;
    }
    // A card that is put in a reader is drawn from here, which keeps each card in one reader at
    // most.
    std::vector<int> holdersOutside() const {
        std::vector<int> outside;
        for (int holder = 0; holder < HOLDER_COUNT; ++holder) {
            if (std::ranges::find(readers, holder) == readers.end())
                outside.push_back(holder);
        }
        return outside;
    }
    /// The reader that a login without readerId goes to: the one named last, else the only one with a card.
    std::optional<int> loginReader() const {
        if (selected)
            return selected;
        // With no card, or with cards in two readers, there is no target, and checkLogin then
        // takes an accepted login for a failure.
        if (std::ranges::count_if(readers, [](const auto& card) { return card.has_value(); }) != 1)
            return std::nullopt;
        return static_cast<int>(std::ranges::find_if(readers, [](const auto& card) { return card.has_value(); }) -
                                readers.begin());
    }

    Json card(const std::optional<int>& holder) const {
        if (!holder)
            return nullptr;
        const Holder& of = HOLDERS[*holder];
        Json described{{"id", of.card}, {"name", of.name}, {"pin", of.pin}};
        // A description that changes sets the card's counter of tries again.
        if (const int times = unblocked[static_cast<std::size_t>(*holder)])
            described["objects"] = {{"UNBLOCKED", fmt::format("{:02x}", times % 256)}};
        return described;
    }

    std::string description() const {
        Json described{{"readers", Json::array()}, {"faults", Json::array()}};
        for (int reader = 0; reader < READERS; ++reader) {
            described["readers"].push_back({{"keepsSessions", keepsSessions[static_cast<std::size_t>(reader)]},
                                            {"card", card(readers[static_cast<std::size_t>(reader)])}});
        }
        for (const Fault& fault : faults) {
            Json each{{"call", fault.call}, {"nth", fault.nth}, {"reader", fault.reader}};
            if (fault.logout)
                each["logout"] = true;
            if (fault.changesCard) {
                // A fault without a holder writes null here, which leaves the reader empty.
                each["card"] = card(fault.card);
                // The call goes on, on whatever card is there now.
                each["answer"] = "CKR_OK";
            }
            described["faults"].push_back(each);
        }
        return described.dump();
    }
};

std::uint64_t seedOfTheRun() {
    // An empty variable counts as unset. Text that does not start with a number makes stoull
    // throw.
    const char* seed = std::getenv("ORVALA_SEQUENCE_SEED");
    if (!seed || !*seed)
        return USUAL_SEED;
    if (std::string_view(seed) == "random")
        return std::random_device()();
    return std::stoull(seed);
}

int stepsOfTheRun() {
    const char* steps = std::getenv("ORVALA_SEQUENCE_STEPS");
    return steps && *steps ? std::stoi(steps) : USUAL_STEPS;
}

/// One sequence: its steps are drawn, run and checked one after the other.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : seed_(seed), random_(seed) {
        // Filled in the order of HOLDERS, so that checkAnswer can index the certificates by
        // holder.
        for (const Holder& holder : HOLDERS)
            certificates_.push_back(simulator_.certificatesOf(fmt::format(R"({{"id": "{}"}})", holder.card)));
        // Drawn from the seeded generator like everything else, so the seed alone also fixes how
        // the readers behave.
        for (bool& keeps : model_.keepsSessions)
            keeps = chance(50);
        simulator_.describe(model_.description());
        handler_.afterConnected(backend_);
    }

    /// Empty when every step held.
    std::string run(int steps) {
        for (int step = 1; step <= steps; ++step) {
            problem_.clear();
            takeStep();
            // Stops at the first step that fails: from there on the model may no longer match the
            // cards, and later problems would mean little.
            if (!problem_.empty())
                return report(step);
        }
        return {};
    }

private:
    enum class Command { LOGIN, SIGN, READ, CERTIFICATE, CLOSE, IS_LOGGED };

    struct Sent {
        Command command;
        Json request;
        /// For a login: the reader that it goes to, as far as the model tells before it runs.
        std::optional<int> target{};
        // Nothing when the request carries no pin member, which is not the same as an empty PIN.
        std::optional<std::string> pin{};
    };

    // Drawing.

    bool chance(int percent) { return std::uniform_int_distribution(1, 100)(random_) <= percent; }
    template <class Range>
    auto pick(const Range& range) {
        // The range must not be empty, or size - 1 would wrap round to a huge index. The element
        // is returned by value, so a temporary array may be passed.
        return range[std::uniform_int_distribution<std::size_t>(0, std::size(range) - 1)(random_)];
    }
    int anyReader() { return std::uniform_int_distribution(0, READERS - 1)(random_); }

    void takeStep() {
        // Out of 100 draws, 30 log in, 10 move a card, 8 arm a fault and 2 unblock; the others
        // send the remaining commands. Adding or reordering a draw changes what every seed stands
        // for.
        const int draw = std::uniform_int_distribution(1, 100)(random_);
        if (draw <= 30)
            return login();
        if (draw <= 40)
            return moveCard();
        if (draw <= 48)
            return armFault();
        // unblock needs a locked card to pick from. Without one, draws 49 and 50 fall through to
        // the signature below.
        if (draw <= 50 && std::ranges::find(model_.tries, 0) != model_.tries.end())
            return unblock();
        if (draw <= 68)
            return run({Command::SIGN, withAlias({{"command", "CPS_SIGN"},
                                                  {"algorithm", "SHA256WithRSA"},
                                                  {"content", support::toBase64(DOCUMENT)}})});
        if (draw <= 80)
            return run({Command::READ, {{"command", "CPS_READ"}}});
        if (draw <= 88)
            return run({Command::CERTIFICATE, withAlias({{"command", "CPS_CERTIFICATE"}})});
        if (draw <= 93)
            return run({Command::CLOSE, {{"command", "CPS_CLOSE"}}});
        return run({Command::IS_LOGGED, {{"command", "CPS_IS_LOGGED"}}});
    }

    Json withAlias(Json request) {
        request["alias"] = chance(50) ? "SIGNATURE" : "AUTHENTIFICATION";
        return request;
    }

    std::vector<int> readersWithCard() const {
        std::vector<int> found;
        for (int reader = 0; reader < READERS; ++reader) {
            if (model_.readers[static_cast<std::size_t>(reader)])
                found.push_back(reader);
        }
        return found;
    }

    void login() {
        Sent sent{Command::LOGIN, {{"command", "CPS_LOGIN"}}};
        // One login in four names no reader, and relies on the one named earlier or on the only
        // card present.
        if (chance(75)) {
            const std::vector<int> withCard = readersWithCard();
            // Recorded before the login runs, and kept even if it is refused: a later login
            // without readerId goes to this reader. One draw in five ignores where the cards are,
            // so empty readers are tried too.
            model_.selected = withCard.empty() || chance(20) ? anyReader() : pick(withCard);
            sent.request["readerId"] = *model_.selected;
        }
        sent.target = model_.loginReader();
        // Mostly the PIN of the card there, sometimes another holder's.
        const int there = sent.target ? model_.readers[static_cast<std::size_t>(*sent.target)].value_or(-1) : -1;
        // 60 in 100 send a holder's PIN, 15 send four digits that no holder has, 13 send an empty
        // or ill-formed PIN, and the last 12 send none.
        const int kind = std::uniform_int_distribution(1, 100)(random_);
        // With no card there, -1 leads to a random holder. The random pick may also fall on the
        // right PIN, so checkLogin compares the values instead of trusting the draw.
        if (kind <= 60)
            sent.pin = HOLDERS[there >= 0 && chance(80) ? there : pick(std::array{0, 1, 2})].pin;
        else if (kind <= 75)
            sent.pin = pick(std::array{"0000", "9999", "5678"});
        else if (kind <= 88)
            sent.pin = pick(std::array{"", "12", "12a4", "12345678901234567"});
        if (sent.pin)
            sent.request["pin"] = *sent.pin;
        run(std::move(sent));
    }

    void moveCard() {
        const int reader = anyReader();
        auto& standing = model_.readers[static_cast<std::size_t>(reader)];
        const std::vector<int> outside = model_.holdersOutside();
        std::string what;
        // If nobody is outside, all three readers are full and pulling is the only move. Otherwise
        // a card that stands there is pulled 40 times in 100, and replaced the rest of the time.
        if (standing && (outside.empty() || chance(40))) {
            what = fmt::format("{}'s card pulled from reader {}", HOLDERS[*standing].name, reader);
            standing.reset();
        } else if (!outside.empty()) {
            const int card = pick(outside);
            what = fmt::format("{}'s card put in reader {}{}", HOLDERS[card].name, reader,
                               standing ? fmt::format(", in place of {}'s", HOLDERS[*standing].name) : "");
            standing = card;
        } else {
            return;
        }
        // Even if the same card returns later, its login is no longer taken for granted.
        if (model_.inUse && reader == model_.readerInUse)
            model_.intact = false;
        // Faults that still wait are dropped: describing them again would restart their counts and
        // let one that had struck strike again.
        model_.faults.clear();
        describe(what);
    }

    /// As at the office, with the card's own key.
    void unblock() {
        // The caller has checked that at least one card has no tries left, so the pick below has
        // something to choose from.
        std::vector<int> locked;
        for (int holder = 0; holder < HOLDER_COUNT; ++holder) {
            if (model_.tries[static_cast<std::size_t>(holder)] == 0)
                locked.push_back(holder);
        }
        const int holder = pick(locked);
        // This changes the card's description, which is what makes the simulator reset its
        // counter; the next line keeps the model level with it.
        ++model_.unblocked[static_cast<std::size_t>(holder)];
        model_.tries[static_cast<std::size_t>(holder)] = MAX_TRIES;
        model_.faults.clear();
        describe(fmt::format("{}'s card unblocked", HOLDERS[holder].name));
    }

    void armFault() {
        const std::vector<int> withCard = readersWithCard();
        // The card in use is aimed at whenever it is in its reader, because that is where the
        // signatures and reads go. Otherwise a reader with a card is preferred.
        const int reader = model_.isInItsReader() ? model_.readerInUse
                           : withCard.empty()     ? anyReader()
                                                  : pick(withCard);
        const std::vector<int> outside = model_.holdersOutside();
        // Call it only when a card lies outside, since it picks one. The draw of kind below sees
        // to that: without such a card, only kinds 1 and 2 come up.
        const auto swap = [&](const char* call, int nth) {
            return Fault{.call = call, .nth = nth, .reader = reader, .changesCard = true, .card = pick(outside)};
        };
        // Takes the login away but leaves the card where it is, so the agent has to present the
        // PIN again to go on.
        const Fault lapse{.call = "C_SignInit", .reader = reader, .logout = true};
        const int kind = std::uniform_int_distribution(1, outside.empty() ? 2 : 5)(random_);
        std::string what;
        switch (kind) {
        case 1:
            model_.faults = {lapse};
            what = fmt::format("the login in reader {} lapses at the next C_SignInit", reader);
            break;
        case 2:
            // The nth is drawn up to 12, so that the card can vanish at different depths of a
            // search or of a longer read.
            model_.faults = {{.call = "C_FindObjects",
                              .nth = std::uniform_int_distribution(1, 12)(random_),
                              .reader = reader,
                              .changesCard = true}};
            what = fmt::format("the card of reader {} is pulled at C_FindObjects #{}", reader, model_.faults[0].nth);
            break;
        case 3:
            // Two faults wait together, each counting its own call. Here the card changes at the
            // first C_GetTokenInfo after arming, and in the next case during C_Login itself, when
            // the PIN is already on its way.
            model_.faults = {lapse, swap("C_GetTokenInfo", 1)};
            break;
        case 4:
            model_.faults = {lapse, swap("C_Login", 1)};
            break;
        default:
            model_.faults = {swap("C_SignInit", 1)};
            break;
        }
        // Empty only for kinds 3 to 5, where the last fault is the swap and has a holder.
        if (what.empty()) {
            const Fault& swapped = model_.faults.back();
            what =
                fmt::format("{}{}'s card swapped into reader {} at {}", kind == 5 ? "" : "a lapse at C_SignInit, and ",
                            HOLDERS[*swapped.card].name, reader, swapped.call);
        }
        describe(what);
    }

    void describe(const std::string& what) {
        // The counts restart together with the description. Without this, followCalls would see a
        // fault strike at another call than the simulator did.
        model_.calls.clear();
        simulator_.describe(model_.description());
        remember(what);
    }

    void remember(std::string step) {
        // Keeps the last 25 steps, enough for a report to show what led to the failure.
        steps_.push_back(std::move(step));
        if (steps_.size() > TAIL)
            steps_.pop_front();
    }

    // Running and checking.

    void run(Sent sent) {
        remember(sent.request.dump());
        // Some rules concern the state at the time of sending, others the state after the faults
        // have struck. The checks therefore get this copy as well as model_, which followCalls
        // moves on.
        const Model before = model_;
        backend_.replies.clear();
        // The log grows over the whole sequence; this mark separates the calls of the present
        // command from the earlier ones.
        const std::size_t logged = simulator_.calls().size();
        agent::stomp::StompFrame frame{"MESSAGE", {{"destination", "/topic/cps/ID"}}, sent.request.dump()};
        handler_.handleMessage(backend_, std::move(frame));
        // The command runs on its own thread. Wait for it first, then deliver the events posted to
        // this one: in the other order, a reply could still be on its way when the replies are
        // counted.
        commands_.waitForDone();
        QCoreApplication::sendPostedEvents();
        if (backend_.replies.size() != 1)
            return fail(fmt::format("{} replies", backend_.replies.size()));
        const Json reply = Json::parse(backend_.replies.front());
        steps_.back() += " → " + summary(reply);

        std::vector<nlohmann::json> calls = simulator_.calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(logged));
        // Must come before checkReply, which needs the readers and tries as the command left them.
        const bool cardsMoved = followCalls(calls, sent, before);
        checkReply(sent, reply, before, cardsMoved);
        if (!calls.empty()) {
            // Comes after checkReply, because an accepted login changes the card in use there. The
            // last call shows who is still logged in at the end: at most the card in use, and only
            // in its reader.
            for (const auto& card : calls.back()["loggedIn"]) {
                const std::optional<int> holder = model_.holderOf(card.get<std::string>());
                if (!holder || holder != model_.inUse || !model_.isInItsReader())
                    fail(fmt::format("{}'s card is logged in, and is not the card in use", card.get<std::string>()));
            }
        }
    }

    /// A card that a fault put in a reader during a call.
    struct Swap {
        int reader;
        // The holder whose card was there before, or nothing if the reader was empty.
        std::optional<int> out;
    };

    /// Follows the faults that struck, and checks each C_Login; tells whether a fault moved a card meanwhile.
    bool followCalls(const std::vector<nlohmann::json>& calls, const Sent& sent, const Model& before) {
        bool cardsMoved = false;
        for (const nlohmann::json& call : calls) {
            const std::string name = call["call"];
            // Every call is counted, even when no fault waits for it, since the nth of a fault
            // counts them all.
            const int count = ++model_.calls[name];
            std::optional<Swap> swap;
            for (Fault& fault : model_.faults) {
                if (fault.struck || fault.call != name || fault.nth != count)
                    continue;
                fault.struck = true;
                // A lapse leaves intact as it is: the command must still succeed, by logging in
                // again without a word to the backend.
                if (!fault.changesCard)
                    continue;
                auto& standing = model_.readers[static_cast<std::size_t>(fault.reader)];
                swap = Swap{fault.reader, standing};
                // The model is updated before checkPresentation runs, so that it sees the card
                // that really received the PIN, and finds the former one in swap.
                standing = fault.card;
                cardsMoved = true;
                if (model_.inUse && fault.reader == model_.readerInUse)
                    model_.intact = false;
            }
            if (name == "C_Login")
                checkPresentation(call, sent, before, swap);
        }
        return cardsMoved;
    }

    /// A PIN goes only to the card in the reader that the backend sent it for, or to the card in use that accepted it.
    void checkPresentation(const nlohmann::json& call, const Sent& sent, const Model& before,
                           const std::optional<Swap>& swap) {
        const std::string result = call["result"];
        if (!call.contains("card")) {
            // The session went with its card before the PIN reached any card.
            if (result == "CKR_OK")
                fail("A C_Login accepted on no card: " + call.dump());
            return;
        }
        const std::optional<int> card = model_.holderOf(call["card"]);
        if (!card)
            return fail("A C_Login on no known card: " + call.dump());
        // Follows the card's own counter: from 3, two wrong PINs leave 1 and a right one restores
        // 3. Other results leave it alone. It is done before the checks below, which may return
        // early.
        if (result == "CKR_PIN_INCORRECT")
            --model_.tries[static_cast<std::size_t>(*card)];
        else if (result == "CKR_OK")
            model_.tries[static_cast<std::size_t>(*card)] = MAX_TRIES;
        const std::size_t length = call["pinLength"];

        // Only a login that carries a PIN may present one from the backend. A login without PIN
        // falls under the rules further down, like any other command.
        if (sent.command == Command::LOGIN && sent.pin) {
            const auto standsIn = [&](const Model& state) {
                return sent.target && state.readers[static_cast<std::size_t>(*sent.target)] == card;
            };
            // The card may have changed during the command, so the one that was there at sending
            // and the one there now are both accepted. A card from another reader is not.
            if (!standsIn(before) && !standsIn(model_))
                return fail(fmt::format("The PIN sent for reader {} went to {}'s card", support::toString(sent.target),
                                        HOLDERS[*card].name));
            if (length != sent.pin->size())
                fail("A C_Login carries another PIN than the one sent");
            return;
        }
        // Swapped in during this very C_Login, which nothing can foresee: the PIN was meant for the card before.
        const bool swappedIn = swap && model_.readers[static_cast<std::size_t>(swap->reader)] == card;
        // If MARTIN's card is in use and PETIT's takes its place during C_Login, the log names
        // PETIT, but the PIN was meant for MARTIN, and it is judged by him.
        const std::optional<int> meantFor = swappedIn ? swap->out : card;
        // Looks at the state before the command: the card must already have been in use then, and
        // have accepted its PIN in an earlier login.
        if (!meantFor || meantFor != before.inUse || !before.accepted[static_cast<std::size_t>(*meantFor)])
            return fail(fmt::format("{}'s card was given a PIN that no backend sent for it and that it never accepted",
                                    HOLDERS[*card].name));
        if (length != std::string_view(HOLDERS[*meantFor].pin).size())
            return fail("A C_Login carries another PIN than the one that the card in use accepted");
        // A card swapped in may well refuse a PIN that is not its own; the card that accepted it
        // has no such excuse.
        if (result != "CKR_OK" && !swappedIn)
            fail(fmt::format("{}'s card refused the PIN that it had accepted", HOLDERS[*card].name));
    }

    /// Of a failed command; empty for one that answered.
    static std::string messageOf(const Json& reply) {
        const Json& error = reply.at("error");
        return error.is_object() && error.at("message").is_string() ? error.at("message").get<std::string>() : "";
    }

    void checkReply(const Sent& sent, const Json& reply, const Model& before, bool cardsMoved) {
        const bool failed = !reply.at("error").is_null();
        const std::string message = messageOf(reply);
        // Calm means that no fault moved a card during the command. A lapse alone does not disturb
        // it.
        const bool calm = !cardsMoved;

        switch (sent.command) {
        case Command::LOGIN:
            return checkLogin(sent, reply, calm);
        case Command::CLOSE:
            // The card in use may have taken its session away with it, which leaves nothing to log out.
            if (reply["booleanValue"] != true && (calm && model_.intact))
                fail("The close of the card in use failed: " + message);
            // After a close, nothing promises that the next operation works. The card stays the
            // one in use, though, so an answer from any other is still a failure.
            model_.intact = false;
            return;
        case Command::IS_LOGGED:
            // The two checks are not each other's reverse. A yes needs the card in its reader; a
            // no is a failure only if the card was intact and nothing moved. In between, such as
            // after a close, both answers pass.
            if (reply["booleanValue"] == true && !model_.isInItsReader())
                fail("Logged in, said of a card that is not the card in use in its reader");
            if (calm && model_.intact && reply["booleanValue"] != true)
                fail("Not logged in, said of the card in use");
            return;
        default:
            break;
        }

        if (!failed) {
            // Uses the readers as they are after the command, so an answer given although the card
            // left halfway is caught as well.
            if (!model_.isInItsReader())
                return fail("A card operation answered without the card in use in its reader");
            return checkAnswer(sent, reply);
        }
        // A failure is excused only if a card moved during the command, or if the card in use was
        // closed or disturbed since its login.
        if (calm && model_.intact)
            return fail("The card in use, logged in and in its reader, failed: " + message);
        // Gone from its reader before the command: it says so, and no other card answers for it.
        if (calm && before.inUse && !before.isInItsReader()) {
            // Only the reader it was used in counts. If the card went from reader 0 to reader 2,
            // reader 0 is empty and the reply must say removed, not changed.
            const bool removed = !before.readers[static_cast<std::size_t>(before.readerInUse)];
            if (message != (removed ? REMOVED : CHANGED))
                fail(fmt::format("The card in use {}, and the reply says: {}", removed ? "left" : "was replaced",
                                 message));
        }
    }

    void checkLogin(const Sent& sent, const Json& reply, bool calm) {
        const bool accepted = reply["booleanValue"] == true;
        // Returns before the model is touched: without a PIN there is no login to record, and the
        // card in use stays the same.
        if (!sent.pin) {
            if (messageOf(reply) != "Code pin de la carte non renseigné.")
                fail("A login without PIN was answered otherwise than for its missing PIN");
            return;
        }
        // The card there after any swap, not the one there when the login was sent.
        const std::optional<int> card =
            sent.target ? model_.readers[static_cast<std::size_t>(*sent.target)] : std::nullopt;
        if (accepted) {
            // Without a target there is no card either, so this also makes sure that the target
            // read below has a value.
            if (!card || *sent.pin != HOLDERS[*card].pin)
                return fail("A login was accepted without the PIN of the card in its reader");
            model_.inUse = card;
            model_.readerInUse = *sent.target;
            model_.accepted[static_cast<std::size_t>(*card)] = true;
            // If a card moved during the login, the model cannot tell whether the session
            // survived, and promises nothing.
            model_.intact = calm;
            return;
        }
        // Uses the tries left after the command, so a locked card may refuse its right PIN. A
        // refused login changes nothing about the card in use: if it was intact, the next
        // operation must still work.
        if (calm && card && *sent.pin == HOLDERS[*card].pin && model_.tries[static_cast<std::size_t>(*card)] > 0)
            fail("The right PIN of a card that is there was refused: " + messageOf(reply));
    }

    void checkAnswer(const Sent& sent, const Json& reply) {
        // The caller has checked that the card in use is in its reader, so inUse has a value here.
        const auto& certificates = certificates_[static_cast<std::size_t>(*model_.inUse)];
        const auto role = sent.request.value("alias", "") == "SIGNATURE" ? SIGNATURE : AUTHENTIFICATION;
        switch (sent.command) {
        case Command::SIGN: {
            // A reply that is not base64 makes value() throw, which ends the test with an
            // exception rather than a report.
            const support::Bytes signature = support::fromBase64(reply["byteArrayValue"].get<std::string>()).value();
            // A holder has several certificates, so it is enough that one of them verifies the
            // signature in the role that was asked for.
            if (std::ranges::none_of(certificates,
                                     [&](const auto& each) { return verifies(each, role, DOCUMENT, signature); }))
                fail("A signature that the card in use did not make");
            return;
        }
        case Command::READ:
            if (reply["cpsCardInfo"]["idCard"]["idCarteLog"] != HOLDERS[*model_.inUse].card)
                fail("A card record that is not the card in use's");
            return;
        case Command::CERTIFICATE: {
            const support::Bytes der = support::fromBase64(reply["stringValue"].get<std::string>()).value();
            // Compares the encoded bytes with those of the holder's own certificates. It shows
            // whose certificate it is, not whether it fits the alias.
            if (std::ranges::none_of(certificates, [&](const auto& each) { return each.getEncoded() == der; }))
                fail("A certificate that is not the card in use's");
            return;
        }
        default:
            return;
        }
    }

    static std::string summary(const Json& reply) {
        for (const auto& [member, value] : reply.items()) {
            if (member == "agentSessionId" || value.is_null())
                continue;
            // Failures show their message and booleans their value; a signature or certificate
            // shows only its member's name, which keeps the step on one short line.
            if (member == "error")
                return "error " + value["message"].dump();
            if (member == "booleanValue")
                return value.dump();
            if (member == "cpsCardInfo")
                return "the record of " + value["idCard"]["idCarteLog"].get<std::string>();
            return member;
        }
        return "nothing";
    }

    void fail(const std::string& problem) {
        // The first problem is kept, because those found later in the same step are often its
        // consequences.
        if (problem_.empty())
            problem_ = problem;
    }

    std::string report(int step) const {
        std::string text = fmt::format(
            "Seed {}, step {}: {}\nThe card in use: {}. Its steps, the last ones:\n", seed_, step, problem_,
            model_.inUse ? fmt::format("{}'s, from reader {}", HOLDERS[*model_.inUse].name, model_.readerInUse)
                         : "none");
        for (const std::string& each : steps_)
            text += fmt::format("  {}\n", each);
        // The failing step becomes the number of steps to run: a failure at step 112 is replayed
        // with 112 steps, and ends on it. This holds as long as all draws come from random_ in the
        // same order.
        return text + fmt::format("Again: ORVALA_SEQUENCE_SEED={} ORVALA_SEQUENCE_STEPS={} ctest --preset dev -R "
                                  "CardInUseSequences --output-on-failure\n",
                                  seed_, step);
    }

    const std::uint64_t seed_;
    std::mt19937_64 random_;
    // QCoreApplication keeps a reference to this count, so it must be declared before the
    // application and outlive it.
    int argc_ = 0;
    QCoreApplication application_{argc_, nullptr};
    // Members are built in this order and destroyed in reverse. The application comes before
    // whatever posts events, and the handler comes after the facades, the backend and the thread
    // that it works with, so it goes before them.
    CpsSimulator simulator_;
    std::vector<std::vector<cps::X509Certificate>> certificates_;
    const std::shared_ptr<cps::CpsFacade> facade_ =
        cps::CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<cps::NoPinProvider>());
    NoVitale vitale_;
    Backend backend_;
    agent::stomp::CommandThread commands_{"commands"};
    agent::OrxAgentStompSessionHandler handler_{*facade_, vitale_, "ID", [] {}, commands_};
    Model model_;
    std::deque<std::string> steps_;
    std::string problem_;
};

} // namespace

TEST(CardInUseSequences, EveryCardOperationIsMadeOnTheCardInUseAndAPinReachesOnlyTheCardItWasMeantFor) {
    const std::uint64_t seed = seedOfTheRun();
    const int steps = stepsOfTheRun();
    // Printed before the run, so that even a crash leaves the seed behind, including one drawn at
    // random.
    std::cout << fmt::format("Seed {}, {} steps\n", seed, steps);
    const std::string failure = Sequence(seed).run(steps);
    EXPECT_TRUE(failure.empty()) << failure;
}
