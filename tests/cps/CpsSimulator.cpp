#include "cps/CpsSimulator.h"

#include <fstream>

namespace test {
namespace {

constexpr const char* DESCRIPTION = "description.json";
constexpr const char* LOG = "calls.jsonl";

} // namespace

std::string CpsSimulator::modulePath() {
    return CPS_SIMULATOR_MODULE;
}

CpsSimulator::CpsSimulator(std::string_view description)
    : variable_("ORVALA_CPS_SIMULATOR", (folder_.path() / DESCRIPTION).string()) {
    describe(description);
}

void CpsSimulator::describe(std::string_view description) {
    auto json = nlohmann::json::parse(description);
    json.emplace("log", folder_.path() / LOG);
    std::filesystem::remove(folder_.path() / LOG);
    folder_.write(DESCRIPTION, json.dump());
}

void CpsSimulator::insert(std::string_view card) {
    describe(fmt::format(R"({{"readers": [{{"card": {}}}]}})", card));
}

std::vector<nlohmann::json> CpsSimulator::calls(std::string_view function) const {
    std::vector<nlohmann::json> calls;
    std::ifstream log(folder_.path() / LOG);
    for (std::string line; std::getline(log, line);) {
        if (auto call = nlohmann::json::parse(line); function.empty() || call["call"] == std::string(function))
            calls.push_back(std::move(call));
    }
    return calls;
}

} // namespace test
