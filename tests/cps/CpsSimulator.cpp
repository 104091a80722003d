/*
 * Controls the simulator through a folder of its own: an environment variable names the
 * description to read, and the description names the log where calls are recorded.
 */
#include "cps/CpsSimulator.h"

#include "cps/xipki/Pkcs11Session.h"

#include <fstream>

namespace test {
namespace {

constexpr const char* DESCRIPTION = "description.json";
constexpr const char* LOG = "calls.jsonl";

} // namespace

std::string CpsSimulator::modulePath() {
    return CPS_SIMULATOR_MODULE;
}

// The folder is declared before the variable, so its path exists when the variable is set.
CpsSimulator::CpsSimulator(std::string_view description)
    : variable_("ORVALA_CPS_SIMULATOR", (folder_.path() / DESCRIPTION).string()) {
    describe(description);
}

void CpsSimulator::describe(std::string_view description) {
    auto json = nlohmann::json::parse(description);
    // emplace keeps a "log" member that the description already has. Parsing comes first, so
    // malformed text throws before the old log is removed.
    json.emplace("log", folder_.path() / LOG);
    std::filesystem::remove(folder_.path() / LOG);
    folder_.write(DESCRIPTION, json.dump());
}

void CpsSimulator::insert(std::string_view card) {
    describe(fmt::format(R"({{"readers": [{{"card": {}}}]}})", card));
}

std::vector<cps::X509Certificate> CpsSimulator::certificatesOf(std::string_view card) {
    insert(card);
    const cps::Pkcs11Module module(modulePath());
    cps::Pkcs11Session session(module, 0);
    std::vector<cps::X509Certificate> certificates;
    // Declared after the module, the session is destroyed before it.
    for (const CK_OBJECT_HANDLE handle : session.findX509Certificates())
        certificates.push_back(cps::X509Certificate::parse(session.attribute(handle, CKA_VALUE).value()));
    return certificates;
}

std::vector<nlohmann::json> CpsSimulator::calls(std::string_view function) const {
    std::vector<nlohmann::json> calls;
    // If no call has been logged yet, the file does not exist and the result is empty.
    std::ifstream log(folder_.path() / LOG);
    for (std::string line; std::getline(log, line);) {
        if (auto call = nlohmann::json::parse(line); function.empty() || call["call"] == std::string(function))
            calls.push_back(std::move(call));
    }
    return calls;
}

} // namespace test
