#pragma once

// Records are aggregates that name each member once:
//
//     struct Period {
//         ORVALA_RECORD(Period, "Period");
//         ORVALA_FIELDS(
//             (support::Text, start),
//             (support::Text, end, support::ReadThrough{&Period::endOrStart}));
//     };
//
// The rule: after ORVALA_RECORD, one ORVALA_FIELDS declares all the members in order, each as `(Type, member,
// attributes...)`, with a Type that holds a comma in parentheses.
//
// Equality, the text form, JSON (Json.h) and the XML reading are all generic over that list. Designated initialisers
// take the place of builders.

#include "support/Enum.h"
#include "support/Secret.h"
#include "support/Text.h"

#include <concepts>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

/// Opens a record. `name` starts its text form; what follows it are attributes of the whole record.
#define ORVALA_RECORD(Self, /* name, attributes */...)                                                                 \
    static constexpr auto recordInfo() {                                                                               \
        return ::support::detail::describeRecord(__VA_ARGS__);                                                         \
    }                                                                                                                  \
    template <std::same_as<Self> Other>                                                                                \
    bool operator==(const Other& other) const {                                                                        \
        return ::support::detail::equalFields(static_cast<const Other&>(*this), other);                                \
    }                                                                                                                  \
    using RecordType = Self

/// Declares the members and lists them, in order, with any attributes.
#define ORVALA_FIELDS(/* (Type, member, attributes...), ... */...)                                                     \
    ORVALA_FOR_EACH(ORVALA_DECLARE_FIELD, __VA_ARGS__)                                                                 \
    template <class Visitor>                                                                                           \
    static constexpr void visitFields(Visitor& visit) {                                                                \
        ORVALA_FOR_EACH(ORVALA_VISIT_FIELD, __VA_ARGS__)                                                               \
    }                                                                                                                  \
    static_assert(true, "takes the semicolon")

#define ORVALA_DECLARE_FIELD(Type, member, ...) ORVALA_UNPARENTHESISE(Type) member{};
#define ORVALA_VISIT_FIELD(Type, member, ...)                                                                          \
    visit(::support::Field{std::string_view(#member), &RecordType::member, std::tuple{__VA_ARGS__}});

// Strips the parentheses of `(T)` and leaves `T` alone: ORVALA_ISH eats the parentheses if there are any, and is then
// pasted into ORVALA_VANISH, which is empty.
#define ORVALA_UNPARENTHESISE(Type) ORVALA_VAN_(ORVALA_ISH Type)
#define ORVALA_ISH(...) ORVALA_ISH __VA_ARGS__
#define ORVALA_VAN_(...) ORVALA_VAN_PASTE(__VA_ARGS__)
#define ORVALA_VAN_PASTE(...) ORVALA_VAN##__VA_ARGS__
#define ORVALA_VANORVALA_ISH

// Calls `macro group` for each group. A step takes up to eight groups and defers the rest to the next of the 22 scans
// that ORVALA_RESCAN makes: room for 176 members, at a small and fixed cost per group.
#define ORVALA_FOR_EACH(macro, ...) __VA_OPT__(ORVALA_RESCAN(ORVALA_EACH_1(macro, __VA_ARGS__)))
#define ORVALA_RESCAN(...) ORVALA_RESCAN4(ORVALA_RESCAN4(ORVALA_RESCAN4(ORVALA_RESCAN4(__VA_ARGS__))))
#define ORVALA_RESCAN4(...) ORVALA_RESCAN1(ORVALA_RESCAN1(ORVALA_RESCAN1(ORVALA_RESCAN1(__VA_ARGS__))))
#define ORVALA_RESCAN1(...) __VA_ARGS__
#define ORVALA_EACH_1(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_2(macro, __VA_ARGS__))
#define ORVALA_EACH_2(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_3(macro, __VA_ARGS__))
#define ORVALA_EACH_3(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_4(macro, __VA_ARGS__))
#define ORVALA_EACH_4(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_5(macro, __VA_ARGS__))
#define ORVALA_EACH_5(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_6(macro, __VA_ARGS__))
#define ORVALA_EACH_6(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_7(macro, __VA_ARGS__))
#define ORVALA_EACH_7(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_8(macro, __VA_ARGS__))
#define ORVALA_EACH_8(macro, group, ...) macro group __VA_OPT__(ORVALA_EACH_AGAIN ORVALA_PARENS(macro, __VA_ARGS__))
#define ORVALA_EACH_AGAIN() ORVALA_EACH_1
#define ORVALA_PARENS ()

namespace support {

/// Record attribute: its absent members are left out of JSON instead of written as null.
struct LeaveAbsentOut {};

/// Field attribute: equality, text form and JSON take the value from this member function.
template <class Getter>
struct ReadThrough {
    Getter getter;
};
template <class Getter>
ReadThrough(Getter) -> ReadThrough<Getter>;

/// A map that keeps its entries in the order they were put.
using TextMap = std::vector<std::pair<std::string, std::string>>;

template <class T, template <class...> class Template>
inline constexpr bool isA = false;
template <template <class...> class Template, class... Arguments>
inline constexpr bool isA<Template<Arguments...>, Template> = true;

template <class T>
concept Record = std::same_as<typename T::RecordType, T>;

template <class Owner, class Member, class... Attributes>
struct Field {
    using Type = Member;

    std::string_view name;
    Member Owner::*member;
    std::tuple<Attributes...> attributes;

    template <class Attribute>
    static constexpr bool has = (std::same_as<Attribute, Attributes> || ...);

    /// The value as the outside sees it.
    decltype(auto) read(const Owner& record) const { return readFrom<0>(record); }

private:
    template <std::size_t I>
    decltype(auto) readFrom(const Owner& record) const {
        if constexpr (I == sizeof...(Attributes))
            return (record.*member);
        else if constexpr (isA<std::tuple_element_t<I, std::tuple<Attributes...>>, ReadThrough>)
            return std::invoke(std::get<I>(attributes).getter, record);
        else
            return readFrom<I + 1>(record);
    }
};
template <class Owner, class Member, class... Attributes>
Field(std::string_view, Member Owner::*, std::tuple<Attributes...>) -> Field<Owner, Member, Attributes...>;

namespace detail {

struct RecordInfo {
    std::string_view name;
    bool leavesAbsentOut;
};

template <class... Attributes>
constexpr RecordInfo describeRecord(std::string_view name, Attributes...) {
    return {name, (std::same_as<Attributes, LeaveAbsentOut> || ...)};
}

} // namespace detail

/// Calls `visit` with each Field of the record type, in declaration order.
template <Record R, class Visitor>
constexpr void forEachField(Visitor&& visit) {
    R::visitFields(visit);
}

template <class T>
inline constexpr bool isSecret = std::same_as<T, Secret> || std::same_as<T, std::optional<Secret>>;

template <class T>
std::string toString(const T& value);

/// `name(member=value, ...)`, without the members that are secrets.
template <Record R>
std::string describeFields(std::string_view name, const R& record) {
    std::string text = std::string(name) + '(';
    const char* separator = "";
    forEachField<R>([&]<class F>(const F& field) {
        if constexpr (!isSecret<typename F::Type>)
            text.append(std::exchange(separator, ", ")).append(field.name).append("=") += toString(field.read(record));
    });
    return text + ')';
}

/// The text form of a record or of a member's value. A type's own `toString()` wins.
template <class T>
std::string toString(const T& value) {
    if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else if constexpr (Record<T>) {
        return describeFields(T::recordInfo().name, value);
    } else if constexpr (isA<T, std::optional>) {
        return value ? toString(*value) : "null";
    } else if constexpr (NamedEnum<T>) {
        return std::string(enumName(value));
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<T, std::uint8_t>) {
        return std::to_string(static_cast<std::int8_t>(value));
    } else if constexpr (std::integral<T>) {
        return std::to_string(value);
    } else if constexpr (isA<T, std::pair>) {
        return toString(value.first) + '=' + toString(value.second);
    } else if constexpr (isA<T, std::vector>) {
        constexpr std::string_view brackets = std::same_as<T, TextMap> ? "{}" : "[]";
        std::string text(1, brackets.front());
        const char* separator = "";
        for (const auto& item : value)
            text.append(std::exchange(separator, ", ")) += toString(item);
        return text + brackets.back();
    } else {
        return std::string(std::string_view(value));
    }
}

namespace detail {

template <class R>
bool equalFields(const R& left, const R& right) {
    bool equal = true;
    forEachField<R>([&](const auto& field) { equal = equal && field.read(left) == field.read(right); });
    return equal;
}

} // namespace detail
} // namespace support
