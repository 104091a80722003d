#include "agent/system/SingleInstanceGuard.h"

#include "agent/configuration/I4jConfiguration.h"

#include <sstream>

namespace agent {
namespace {

constexpr const char* ATTEMPT = "Tentative d'arret de Orvala: ";

} // namespace

void SingleInstanceGuard::endOtherInstances() {
    console_ << "PID actuel : " << processes_.currentId() << '\n';
    try {
        for (const std::string& line : processes_.list(I4jConfiguration::executableName()))
            handleLine(line);
    } catch (const std::exception& failure) {
        console_ << ATTEMPT << failure.what() << '\n';
    }
}

void SingleInstanceGuard::handleLine(const std::string& line) {
    const std::string lowerCase = support::toLower(line);
    console_ << ATTEMPT << lowerCase << '\n';
    if (!support::contains(lowerCase, I4jConfiguration::executableName()))
        return;

    std::string image;
    std::string field;
    std::istringstream(line) >> image >> field;
    const auto id = support::parseInteger<std::int64_t>(field);
    if (!id || *id <= 0) {
        console_ << ATTEMPT << "no process id in this line, skipped\n";
    } else if (*id != processes_.currentId()) {
        console_ << "Arrêt d'une autre instance (PID: " << *id << ")\n";
        processes_.terminate(*id);
    }
}

} // namespace agent
