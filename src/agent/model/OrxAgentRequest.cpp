#include "agent/model/OrxAgentRequest.h"

#include "agent/OrxAgentException.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace agent {
namespace {

// Not the ordered flavour: it copies members recursively as it grows, which a deeply nested body turns into a stack
// overflow.
using Json = nlohmann::json;

[[noreturn]] void unreadable(const std::string& why) {
    throw OrxAgentException("Could not read JSON: " + why);
}

std::optional<std::int64_t> integerOf(const Json& json) {
    if (!json.is_number_integer() ||
        (json.is_number_unsigned() && !std::in_range<std::int64_t>(json.get<std::uint64_t>())))
        return std::nullopt;
    return json.get<std::int64_t>();
}

template <class T>
T readMember(const Json& json, std::string_view name) {
    const auto* text = json.get_ptr<const std::string*>();
    const auto require = [name](auto value, std::string_view expected) {
        if (!value)
            unreadable(fmt::format("\"{}\" must be {}", name, expected));
        return value;
    };

    if constexpr (support::NamedEnum<T>) {
        return *require(text ? support::enumFromName<T>(*text)
                             : support::enumFromOrdinal<T>(integerOf(json).value_or(-1)),
                        fmt::format("one of {}", enumeratorList(T{})));
    } else if constexpr (std::same_as<T, support::Bytes>) {
        return *require(text ? support::fromBase64(*text) : std::nullopt, "Base64 text");
    } else if constexpr (std::same_as<T, std::int64_t>) {
        return *require(integerOf(json), "a 64-bit integer");
    } else if constexpr (std::same_as<T, bool>) {
        return *require(json.get_ptr<const bool*>(), "true or false");
    } else {
        return T(*require(text, "a text"));
    }
}

Json parse(std::string_view body) {
    try {
        return Json::parse(body);
    } catch (const Json::parse_error& failure) {
        unreadable(fmt::format("syntax error at byte {}", failure.byte));
    } catch (const Json::out_of_range&) {
        unreadable("number out of range");
    }
}

} // namespace

OrxAgentRequest OrxAgentRequest::fromJson(std::string_view body) {
    const Json json = parse(body);
    if (!json.is_object())
        unreadable("the body must be an object");

    OrxAgentRequest request;
    support::forEachField<OrxAgentRequest>([&]<class Field>(const Field& field) {
        if (const auto member = json.find(field.name); member != json.end() && !member->is_null())
            request.*field.member = readMember<typename Field::Type::value_type>(*member, field.name);
    });
    return request;
}

} // namespace agent
