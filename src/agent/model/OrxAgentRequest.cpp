#include "agent/model/OrxAgentRequest.h"

#include "agent/OrxAgentException.h"
#include "support/Secret.h"

#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <nlohmann/json.hpp>

namespace agent {
namespace {

// Not the ordered flavour: it copies members recursively as it grows.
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

/// Hands the parser the characters of a body, but for a number too large for a double, which the parser would refuse
/// with the whole body: that one reads as an empty array, which a member that the record does not have may hold like
/// anything else, and each member that it has refuses.
class OutOfRangeAsArray {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    OutOfRangeAsArray(const char* at, const char* end) : at_(at), end_(end), replacedBegin_(at), replacedEnd_(at) {
        look();
    }

    const char& operator*() const {
        static constexpr char EMPTY_ARRAY[] = "[] ";
        if (at_ < replacedEnd_)
            return EMPTY_ARRAY[std::min<std::ptrdiff_t>(at_ - replacedBegin_, 2)];
        return *at_;
    }

    OutOfRangeAsArray& operator++() {
        if (at_ >= replacedEnd_)
            follow(*at_);
        ++at_;
        look();
        return *this;
    }

    bool operator==(const OutOfRangeAsArray& other) const { return at_ == other.at_; }

private:
    static bool withinNumber(char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    /// The grammar of a JSON number, which the parser would refuse otherwise.
    static bool isNumber(std::string_view text) {
        std::size_t at = text.starts_with('-') ? 1 : 0;
        const auto digits = [&] {
            const std::size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            return at - start;
        };
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && text[at - whole] == '0'))
            return false;
        if (at < text.size() && text[at] == '.' && (++at, digits() == 0))
            return false;
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            if (++at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (digits() == 0)
                return false;
        }
        return at == text.size();
    }

    void follow(char c) {
        if (escaped_)
            escaped_ = false;
        else if (inText_ && c == '\\')
            escaped_ = true;
        else if (c == '"')
            inText_ = !inText_;
    }

    /// At the start of a number, finds out whether it is one to replace.
    void look() {
        if (at_ == end_ || at_ < replacedEnd_ || inText_ || !withinNumber(*at_) || previousWithinNumber_) {
            previousWithinNumber_ = at_ != end_ && !inText_ && withinNumber(*at_);
            return;
        }
        previousWithinNumber_ = true;
        const char* numberEnd = std::find_if_not(at_, end_, withinNumber);
        // Nothing shorter than 1e309 overflows.
        if (numberEnd - at_ < 5)
            return;
        // May be a PIN that a backend sent as a number.
        std::string number(at_, numberEnd);
        if (isNumber(number) && std::isinf(std::strtod(number.c_str(), nullptr))) {
            replacedBegin_ = at_;
            replacedEnd_ = numberEnd;
        }
        support::wipe(number.data(), number.size());
    }

    const char* at_;
    const char* end_;
    const char* replacedBegin_;
    const char* replacedEnd_;
    bool inText_ = false;
    bool escaped_ = false;
    bool previousWithinNumber_ = false;
};

/// Builds the tree of a body, but for a PIN, which goes straight into a secret.
class Reader {
public:
    /// Past them, a body is a backend's fault, and building its tree would cost memory without end.
    static constexpr std::size_t MAX_DEPTH = 64;
    static constexpr std::size_t MAX_ELEMENTS = 100'000;

    Json root;
    std::optional<support::Secret> pin;

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(value); }
    bool binary(Json::binary_t& value) { return add(std::move(value)); }

    bool string(std::string& value) {
        if (!std::exchange(nextIsPin_, false))
            return add(std::move(value));
        pin.emplace(value);
        // The parser's own buffer.
        support::wipe(value.data(), value.size());
        return add(nullptr);
    }

    bool key(std::string& name) {
        nextIsPin_ = open_.size() == 1 && name == "pin";
        member_ = &(*open_.back())[name];
        return true;
    }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure) {
        if (dynamic_cast<const Json::out_of_range*>(&failure))
            unreadable("number out of range");
        unreadable(fmt::format("syntax error at byte {}", position));
    }

private:
    Json* add(Json&& value) {
        nextIsPin_ = false;
        if (++elements_ > MAX_ELEMENTS)
            unreadable(fmt::format("more than {} elements", MAX_ELEMENTS));
        if (open_.empty())
            return &(root = std::move(value));
        if (open_.back()->is_array())
            return &open_.back()->emplace_back(std::move(value));
        return &(*member_ = std::move(value));
    }

    bool open(Json&& container) {
        if (open_.size() == MAX_DEPTH)
            unreadable(fmt::format("nested deeper than {}", MAX_DEPTH));
        open_.push_back(add(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Json*> open_;
    Json* member_ = nullptr;
    bool nextIsPin_ = false;
    std::size_t elements_ = 0;
};

} // namespace

OrxAgentRequest OrxAgentRequest::fromJson(std::string_view body) {
    Reader reader;
    Json::sax_parse(OutOfRangeAsArray(body.data(), body.data() + body.size()),
                    OutOfRangeAsArray(body.data() + body.size(), body.data() + body.size()), &reader);
    const Json& json = reader.root;
    if (!json.is_object())
        unreadable("the body must be an object");

    OrxAgentRequest request;
    request.pin = std::move(reader.pin);
    support::forEachField<OrxAgentRequest>([&]<class Field>(const Field& field) {
        if (const auto member = json.find(field.name); member != json.end() && !member->is_null())
            request.*field.member = readMember<typename Field::Type::value_type>(*member, field.name);
    });
    return request;
}

} // namespace agent
