#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

/// Declares a scoped enumeration, numbered from 0, whose enumerators are known by name.
#define ORVALA_ENUM(Name, ...) ORVALA_ENUM_WITH(inline, Name, __VA_ARGS__)
/// The same inside a class.
#define ORVALA_NESTED_ENUM(Name, ...) ORVALA_ENUM_WITH(friend, Name, __VA_ARGS__)

#define ORVALA_ENUM_WITH(linkage, Name, ...)                                                                           \
    enum class Name { __VA_ARGS__ };                                                                                   \
    [[maybe_unused]] linkage constexpr std::string_view enumeratorList(Name) {                                         \
        return #__VA_ARGS__;                                                                                           \
    }                                                                                                                  \
    static_assert(std::string_view(#__VA_ARGS__).find('=') == std::string_view::npos, "enumerators take no value")

namespace support {

template <class T>
concept NamedEnum = requires(T value) {
    enumeratorList(value);
};

/// In declaration order, so that an enumerator's value is its index.
template <NamedEnum E>
inline constexpr auto enumNames = [] {
    constexpr std::string_view list = enumeratorList(E{});
    std::array<std::string_view, static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1> names;
    std::size_t end = 0;
    for (std::string_view& name : names) {
        const std::size_t begin = list.find_first_not_of(", ", end);
        end = list.find_first_of(", ", begin);
        name = list.substr(begin, end - begin);
    }
    return names;
}();

template <NamedEnum E>
constexpr std::string_view enumName(E value) {
    return enumNames<E>.at(static_cast<std::size_t>(value));
}

template <NamedEnum E>
constexpr std::optional<E> enumFromOrdinal(long long ordinal) {
    if (ordinal < 0 || ordinal >= std::ssize(enumNames<E>))
        return std::nullopt;
    return static_cast<E>(ordinal);
}

/// By exact name.
template <NamedEnum E>
constexpr std::optional<E> enumFromName(std::string_view name) {
    return enumFromOrdinal<E>(std::find(enumNames<E>.begin(), enumNames<E>.end(), name) - enumNames<E>.begin());
}

} // namespace support
