/*
 * Sets up the simulated reader library in a temporary folder and turns what happens there into
 * short strings that tests can compare. A Rig and the simulator communicate through two files:
 * describe writes description.json with the readers, cards and faults, and calls reads the journal
 * and empties it. ScriptedUser answers the facade from queues and records the questions; the free
 * functions build parts of a description and sum up results.
 */
#include "Rig.h"

#include "platform/Files.h"
#include "vitale/providers/NoDialogProvider.h"

#include <fmt/format.h>

namespace test {
namespace {

// An empty optional means that the script has run out, which the callers pass on as the user
// giving up.
template <class T>
std::optional<T> takeNext(std::deque<T>& script) {
    if (script.empty())
        return std::nullopt;
    T next = std::move(script.front());
    script.pop_front();
    return next;
}

} // namespace

std::optional<support::Secret> ScriptedUser::getPin(const support::Text& message) {
    questions.push_back("PIN " + support::orNull(message));
    return std::optional<support::Secret>(takeNext(pins));
}

std::optional<std::int32_t>
ScriptedUser::selectBeneficiaire(const std::vector<vitale::model::data::TAsnBeneficiaire>& beneficiaires) {
    questions.push_back(fmt::format("CHOICE {}", beneficiaires.size()));
    return choose();
}

// The action is taken off the queue before it runs, so it may itself refill the script. The result
// tells whether there was an action, not whether it changed anything.
bool ScriptedUser::waitUserAction(const std::string& message, vitale::model::CardType cardType) {
    questions.push_back(support::toString(cardType) + ' ' + message);
    const auto action = takeNext(actions);
    if (action)
        (*action)();
    return action.has_value();
}

Rig::Rig(const std::string& description, Provider provider) {
    std::filesystem::copy(SIMULATOR_DATA, folder.path());
    // The simulator outlives a rig: take the previous CPS card out, with its count of wrong PINs.
    describe(R"("cps": {"name": ""})");
    // The description must exist before this line, and the settings file must already be copied.
    // Only the facade of the context is kept.
    facade = provider == SILENT ? create(std::make_shared<vitale::providers::NoDialogProvider>()).vitaleFacade
                                : create(user).vitaleFacade;
    // Drops the calls made while the facade was created, so a test's journal starts with its own.
    calls();
    describe(description);
}

// Nothing carries over from the previous description: a fault or reader not repeated here is gone.
// The journal's path is therefore added each time.
void Rig::describe(const std::string& description) const {
    auto json = support::Json::parse('{' + description + '}');
    json["journal"] = file("journal").string();
    folder.write("description.json", json.dump());
}

vitale::VitaleFactory::VitaleRunningContext Rig::create(std::shared_ptr<vitale::DialogProvider> provider) const {
    return vitale::VitaleFactory::createWithContext(SIMULATOR, platform::toUtf8(file("api_lec.ini")), "",
                                                    std::move(provider));
}

std::string Rig::calls() const {
    const std::string journal = platform::readFile(file("journal"));
    folder.write("journal", "");
    std::vector<std::string> calls;
    for (const std::string_view line : support::split(journal, '\n')) {
        // "Lec_InitLecteurs 0" becomes "InitLecteurs" and "Lec_InitLecteurs 20" becomes
        // "InitLecteurs=20". substr needs lines of at least four characters and throws on shorter
        // ones.
        if (!line.empty() && !line.starts_with("Lec_Dictionnaire"))
            calls.push_back(support::replaceAll(support::replaceAll(line.substr(4), " 0", ""), " ", "="));
    }
    return fmt::to_string(fmt::join(calls, " "));
}

// "VC" gives A with a Vitale card and B with a CPS card; "" gives an empty list. A letter outside
// the map throws.
std::string readers(std::string_view cards) {
    const std::map<char, support::Json> kinds{{'V', "vitale"}, {'C', "cps"}, {'O', "other"}, {'-', nullptr}};
    support::Json list = support::Json::array();
    char name = 'A';
    for (const char card : cards)
        list.push_back({{"name", std::string(1, name++)}, {"card", kinds.at(card)}});
    return R"("readers": )" + list.dump();
}

// Join it to readers() with ", ". Two faults in one description would repeat the same JSON key, so
// they need a single handwritten list.
std::string fault(std::string_view function, long code, int times) {
    return fmt::format(R"("faults": [{{"function": "Lec_{}", "code": {}, "times": {}}}])", function, code, times);
}

std::string outcome(const vitale::model::Acknowledge& ack) {
    // Every test that uses outcome thus also checks that the status is KO exactly when there is an
    // error.
    EXPECT_EQ(ack.status == vitale::model::Acknowledge::Status::KO, ack.error.has_value());
    const std::string result =
        ack.error ? fmt::format("{}: {}", ack.error->codeErreur.name, support::orNull(ack.error->message)) : "OK";
    return ack.codeWarnings.empty() ? result : result + ' ' + support::toString(ack.codeWarnings);
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    // Counts by the length removed: "abab" without "ab" loses 4 characters, 4 / 2 = 2. part must
    // not be empty, or this divides by zero.
    return (text.size() - support::replaceAll(text, part, "").size()) / part.size();
}

} // namespace test
