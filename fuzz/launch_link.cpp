/*
 * Feeds arbitrary text to the agent as a launch link, and aborts if the link has set a property
 * that is not open to links.
 */
#include "agent/Startup.h"
#include "agent/configuration/Keys.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    support::ProcessProperties properties;
    std::ostringstream console;
    agent::Startup(properties, platform::ProcessTable::system(), console)
        .parseArgs({"orx://" + std::string(data, data + size)});

    for (const auto& property : properties.all()) {
        if (properties.isFromLink(property.first) && !agent::keys::isOpenToLinks(property.first))
            std::abort();
    }
    return 0;
}
