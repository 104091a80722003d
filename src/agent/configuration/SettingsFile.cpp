#include "agent/configuration/SettingsFile.h"

#include "agent/Embedded.h"
#include "agent/OrxAgentException.h"
#include "platform/Files.h"

#include <fmt/core.h>
#include <yaml-cpp/yaml.h>

namespace agent {
namespace {

// Aliases can make a short file endless.
constexpr int MAX_DEPTH = 32;
constexpr int MAX_NODES = 10'000;

void flatten(const YAML::Node& node, const std::string& key, int depth, int& nodes, SettingsMap& values) {
    if (depth > MAX_DEPTH || ++nodes > MAX_NODES)
        throw YAML::Exception(node.Mark(), "too many or too deeply nested entries");

    if (node.IsScalar()) {
        values[key] = node.Scalar();
    } else if (node.IsMap()) {
        for (const auto& entry : node)
            flatten(entry.second, (depth == 0 ? key : key + '.') + entry.first.Scalar(), depth + 1, nodes, values);
    } else if (node.IsSequence()) {
        int index = 0;
        for (const auto& item : node)
            flatten(item, fmt::format("{}[{}]", key, index++), depth + 1, nodes, values);
    }
}

} // namespace

SettingsFile SettingsFile::parse(std::string name, const std::string& yaml) {
    try {
        const YAML::Node root = YAML::Load(yaml);
        if (!root.IsMap() && !root.IsNull())
            throw YAML::Exception(root.Mark(), "expected lines of the form \"key: value\"");
        SettingsMap values;
        int nodes = 0;
        flatten(root, "", 0, nodes, values);
        return {std::move(name), std::move(values)};
    } catch (const YAML::Exception& failure) {
        throw OrxAgentException(fmt::format("{} is not a valid YAML settings file: line {}, column {}: {}", name,
                                            failure.mark.line + 1, failure.mark.column + 1, failure.msg));
    }
}

SettingsFile SettingsFile::read(const std::string& path) {
    return parse(path, platform::readFile(platform::toPath(path), platform::MAX_SETTINGS_FILE_SIZE));
}

SettingsFile SettingsFile::carried() {
    return parse("the built-in application.yml", embedded::APPLICATION_YML);
}

} // namespace agent
