#include "support/Json.h"

namespace support {

std::string writeIndentedJson(const Json& json, const std::string& lineEnd) {
    std::string text;
    const char* separator = "";
    if (json.is_array()) {
        for (const Json& item : json)
            text.append(std::exchange(separator, ",")).append(" ") += writeIndentedJson(item, lineEnd);
        return '[' + text + " ]";
    }
    if (json.is_object()) {
        const std::string indented = lineEnd + "  ";
        for (const auto& member : json.items()) {
            text.append(std::exchange(separator, ",")).append(indented) += writeJson(member.key());
            text.append(" : ") += writeIndentedJson(member.value(), indented);
        }
        return '{' + text + (json.empty() ? " " : lineEnd) + '}';
    }
    return writeJson(json);
}

} // namespace support
