#pragma once

#include "support/Record.h"

#include <nlohmann/json.hpp>

namespace support {

/// Ordered, so that members keep their record order.
using Json = nlohmann::ordered_json;

/// What becomes of an absent member, in the records that do not say LeaveAbsentOut themselves.
enum class Absent { AS_NULL, LEFT_OUT };

/// Enumerators are written by name, bytes as Base64, and a secret always as absent.
template <class T>
Json toJson(const T& value, Absent absent = Absent::AS_NULL) {
    if constexpr (isSecret<T>) {
        return nullptr;
    } else if constexpr (isA<T, std::optional>) {
        return value ? toJson(*value, absent) : Json(nullptr);
    } else if constexpr (Record<T>) {
        const bool keepAbsent = absent == Absent::AS_NULL && !T::recordInfo().leavesAbsentOut;
        Json object = Json::object();
        forEachField<T>([&](const auto& field) {
            if (Json member = toJson(field.read(value), absent); keepAbsent || !member.is_null())
                object.emplace(std::string(field.name), std::move(member));
        });
        return object;
    } else if constexpr (NamedEnum<T>) {
        return enumName(value);
    } else if constexpr (std::same_as<T, Bytes>) {
        return toBase64(value);
    } else if constexpr (std::same_as<T, TextMap>) {
        Json object = Json::object();
        for (const auto& [key, text] : value)
            object[key] = text;
        return object;
    } else if constexpr (isA<T, std::vector>) {
        Json array = Json::array();
        for (const auto& item : value)
            array.push_back(toJson(item, absent));
        return array;
    } else {
        return value;
    }
}

/// On one line. A text that is not valid UTF-8 gets U+FFFD rather than costing the whole document.
inline std::string writeJson(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// For people: one `"name" : value` a line, and an array on the line of its member, as in `[ 1, 2 ]`.
std::string writeIndentedJson(const Json& json, const std::string& lineEnd = "\n");

} // namespace support
