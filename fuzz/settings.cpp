/*
 * Parses arbitrary bytes as a settings file and looks up each of its keys; an OrxAgentException is
 * a normal outcome, any other exception fails the run.
 */
#include "agent/configuration/Settings.h"
#include "agent/OrxAgentException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static support::ProcessProperties properties;
    try {
        const agent::Settings settings(properties, agent::SettingsFile::parse("fuzz", {data, data + size}));
        for (const std::string& key : settings.keysStartingWith(""))
            settings.find(key);
    } catch (const agent::OrxAgentException&) {
    }
    return 0;
}
