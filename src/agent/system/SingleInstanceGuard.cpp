/*
 * Ends the other running instances of the executable so that this one can take the local port. One
 * process listing serves two passes: checkPort first makes sure that the port is free or held by
 * an instance in the listing, then handleLine terminates those instances one by one. The order
 * matters, because a refusal must come while the others are still running.
 */
#include "agent/system/SingleInstanceGuard.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"

#include <algorithm>
#include <fmt/format.h>
#include <sstream>

namespace agent {
namespace {

constexpr const char* ATTEMPT = "Tentative d'arret de Orvala: ";

/// Of a line about a process of the executable.
std::optional<std::int64_t> processIdOf(const std::string& line) {
    // The line is lowered but the name is not, so executableName must be in lower case to match.
    if (!support::contains(support::toLower(line), I4jConfiguration::executableName()))
        return std::nullopt;
    std::string image;
    std::string field;
    // The id is the second word: "name.exe 4312 Console" gives 4312. A line whose second word is
    // not a positive number gives nothing.
    std::istringstream(line) >> image >> field;
    const auto id = support::parseInteger<std::int64_t>(field);
    return id && *id > 0 ? id : std::nullopt;
}

} // namespace

void SingleInstanceGuard::endOtherInstances(std::uint16_t port) {
    console_ << "PID actuel : " << processes_.currentId() << '\n';
    std::vector<std::string> listing;
    try {
        listing = processes_.list(I4jConfiguration::executableName());
    } catch (const std::exception& failure) {
        // The start goes on with an empty listing: nothing will be ended, and a port in use is
        // then refused, since no line can account for its holder.
        console_ << ATTEMPT << failure.what() << '\n';
    }
    // Outside both try blocks, so that its exception reaches the caller before any process is
    // terminated.
    checkPort(port, listing);
    try {
        for (const std::string& line : listing)
            handleLine(line);
    } catch (const std::exception& failure) {
        console_ << ATTEMPT << failure.what() << '\n';
    }
}

/// A port held by a program other than the instances about to end would make this start fail once they have.
void SingleInstanceGuard::checkPort(std::uint16_t port, const std::vector<std::string>& listing) {
    if (port == 0)
        return;
    for (const platform::Loopback loopback : {platform::Loopback::IPv4, platform::Loopback::IPv6}) {
        const std::error_code refusal = platform::localPortRefusal(loopback, port);
        const bool inUse = refusal == std::errc::address_in_use;
        const auto holds = [&](const std::string& line) {
            const auto id = processIdOf(line);
            // This process is left out because it will not be ended, so a port that it held would
            // stay taken.
            return id && *id != processes_.currentId() && processes_.listensOn(*id, loopback, port);
        };
        if (!refusal || (inUse && std::ranges::any_of(listing, holds)))
            continue;
        throw OrxAgentException(fmt::format("Cannot listen on port {} ({}) on {}: {}; no other instance is ended", port,
                                            keys::SERVER_PORT,
                                            loopback == platform::Loopback::IPv4 ? "127.0.0.1" : "::1",
                                            inUse ? "another program holds it" : refusal.message()));
    }
}

void SingleInstanceGuard::handleLine(const std::string& line) {
    const std::string lowerCase = support::toLower(line);
    console_ << ATTEMPT << lowerCase << '\n';
    if (!support::contains(lowerCase, I4jConfiguration::executableName()))
        return;

    const auto id = processIdOf(line);
    if (!id) {
        // The name has matched above, so it is the number that is missing.
        console_ << ATTEMPT << "no process id in this line, skipped\n";
    } else if (*id != processes_.currentId()) {
        console_ << "Arrêt d'une autre instance (PID: " << *id << ")\n";
        processes_.terminate(*id);
    }
}

} // namespace agent
