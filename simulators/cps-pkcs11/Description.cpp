/*
 * Turns a JSON file, named by an environment variable, into the readers, cards and faults to
 * simulate. Reading goes down from the whole description to readers, faults and cards, and each
 * level refuses unknown members before it fills in defaults. With no path set, the defaults alone
 * make one reader with one card. DescriptionFile reads again only when the path or the identity of
 * the file has changed.
 */
#include "Description.h"

#include "ReturnValues.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <system_error>

namespace cps_simulator {
namespace {

using Json = nlohmann::json;

/// A mistyped member that fell back on its default would make a test pass for nothing.
void allowOnly(const Json& object, std::initializer_list<std::string_view> members) {
    // get_ref throws when the value is not an object, so a number in place of a reader is refused
    // here too.
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (std::find(members.begin(), members.end(), name) == members.end())
            throw std::runtime_error("unknown member " + name);
    }
}

/// Blanks are skipped.
std::string fromHex(std::string hex) {
    std::erase(hex, ' ');
    // Checked before the conversion, because std::stoi stops quietly at a bad second digit: "4G"
    // would give 4.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::runtime_error("not hexadecimal bytes: " + hex);
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

Bytes toBytes(const std::string& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Keeps the low eight bits only, which tlv relies on to write the lower half of a length.
std::string byte(std::size_t value) {
    return std::string(1, static_cast<char>(value));
}

// Lengths below 0x80 take one byte, longer ones 0x82 and two bytes: 10 is written 0A, 200 is 82 00
// C8 and 300 is 82 01 2C. The content must stay below 65,536 bytes.
std::string tlv(std::size_t identifier, const std::string& content) {
    const std::size_t size = content.size();
    std::string element = byte(identifier);
    if (size >= 0x80)
        element.append(byte(0x82)).append(byte(size >> 8));
    return element.append(byte(size)).append(content);
}

/// As the primitive fields [0], [1], ...; an empty value leaves its field out.
std::string fields(std::initializer_list<std::string> values) {
    std::string content;
    std::size_t identifier = 0x80;
    for (const std::string& value : values) {
        content += value.empty() ? "" : tlv(identifier, value);
        // An empty value still uses up its number: "A", "", "B" become 80 01 41 82 01 42.
        ++identifier;
    }
    return content;
}

// The added hundred keeps the leading zero: 7 gives "107", then "07". Meant for 0 to 99.
std::string twoDigits(std::size_t number) {
    return std::to_string(100 + number).substr(1);
}

// Fills in the standard data objects of a card. The card's id must be set before the call, with an
// even number of hexadecimal digits, since it is written both as bytes and as text.
void addPractitioner(CardDescription& card, const std::string& name, const std::string& firstName, int activities) {
    const auto add = [&](const std::string& label, const std::string& content) {
        card.objects[label] = toBytes(tlv(0x61, content));
    };
    add("CPS_ID_CARD",
        fields({fromHex("8025000001"), fromHex(card.id), byte(0x80), fromHex("20250101"), fromHex("20281231")}));
    add("CPS_NAME_PS", fields({byte(22), name, "", firstName + byte(0xFF) + "MARIE", firstName}));
    add("CPS_LANG_PS", fields({"FREN"}));
    add("CPS_INFO_PS", fields({byte(0), '8' + card.id + '1', byte(10), "", name, "SM26"}));

    constexpr const char* structures[] = {"CABINET DES TILLEULS", "CENTRE HOSPITALIER DU VAL"};
    std::string situations;
    // A negative count makes no activity; without the max, the cast would turn it into a huge one.
    for (std::size_t n = 1; n <= static_cast<std::size_t>(std::max(activities, 0)); ++n) {
        const std::string structure = n <= 2 ? structures[n - 1] : "STRUCTURE " + twoDigits(n);
        add("CPS_ACTIVITY_" + twoDigits(n) + "_PS",
            fields({byte(n > 1), byte(1), "", byte(n), structure, "19900000" + twoDigits(n), n > 1 ? "SA01" : "SA07"}));
        // Each situation has its own tag, A0 for the first activity and A1 for the second; the
        // number ends in the same two digits as the activity's label.
        situations +=
            tlv(0xA0 + n - 1, fields({byte(n), fromHex("99100000" + twoDigits(n)), byte(1), byte(0), byte(1)}));
    }
    // Added even with no activities, then as an empty element, 61 00.
    add("CPS_SIT_FACT", situations);
}

std::optional<CardDescription> readCard(const Json& json) {
    // Null stands for an empty reader, whereas an empty object gives a card made of defaults.
    if (json.is_null())
        return std::nullopt;
    allowOnly(json, {"id", "pin", "triesLeft", "pinLengths", "name", "firstName", "activities", "objects", "keys",
                     "certificates"});
    const std::string name = json.value("name", "MARTIN");
    const std::string firstName = json.value("firstName", "CLAIRE");

    CardDescription card;
    card.id = json.value("id", "2900000001");
    card.pin = json.value("pin", "1234");
    card.triesLeft = json.value("triesLeft", 3);
    const auto lengths = json.value("pinLengths", std::array<CK_ULONG, 2>{4, 16});
    card.minPinLength = lengths[0];
    card.maxPinLength = lengths[1];
    card.holder = firstName + ' ' + name;
    addPractitioner(card, name, firstName, json.value("activities", 2));

    // Runs after the standard objects are in place, so that it can alter them: false removes an
    // object, null keeps its label without a value, and hexadecimal text sets the value.
    for (const auto& [label, value] : json.value("objects", Json::object_t())) {
        if (value == false)
            card.objects.erase(label);
        else
            card.objects[label] = value.is_null() ? std::nullopt : std::optional(toBytes(fromHex(value)));
    }

    // The order counts: Card derives handles and CKA_ID from the position of a key in this list.
    card.keys = json.value("keys", std::vector<std::string>{"CPS_PRIV_AUT", "CPS_PRIV_SIG", "CPS_PRIV_TECH_AUT"});
    static constexpr const char* usualCertificates = R"([
        {"label": "Certificat d'Authentification CPS", "key": "CPS_PRIV_AUT"},
        {"label": "Certificat de Signature CPS", "key": "CPS_PRIV_SIG"}])";
    // A given list replaces the usual certificates, and an empty one leaves the card without any.
    // The label is required; a certificate without a value has it made from its key when it is
    // read.
    for (const Json& each : json.value("certificates", Json::parse(usualCertificates))) {
        allowOnly(each, {"label", "key", "value"});
        card.certificates.push_back({each.at("label"), each.value("key", ""), std::nullopt});
        if (each.contains("value"))
            card.certificates.back().value = toBytes(fromHex(each["value"]));
    }
    return card;
}

ReaderDescription readReader(const Json& json, CK_SLOT_ID position) {
    allowOnly(json, {"id", "name", "pinPad", "keepsSessions", "card"});
    // The position counts from 0 and the name from 1, so the first reader is by default slot 0,
    // "Lecteur CPS 1". A missing card is the same as a null one.
    return {.id = json.value("id", position),
            .name = json.value("name", "Lecteur CPS " + std::to_string(position + 1)),
            .pinPad = json.value("pinPad", false),
            .keepsSessions = json.value("keepsSessions", false),
            .card = readCard(json.value("card", Json()))};
}

CK_RV returnValueNamed(const std::string& name) {
    if (const std::optional<CK_RV> value = valueNamed(name))
        return *value;
    throw std::runtime_error("unknown return value " + name);
}

Fault readFault(const Json& json, CK_SLOT_ID firstReader) {
    allowOnly(json, {"call", "nth", "times", "reader", "card", "logout", "answer"});
    // The answer may be a name or a number. A fault that mentions a card, even null, answers
    // CKR_DEVICE_REMOVED by default.
    const Json answer = json.value("answer", Json(json.contains("card") ? CKR_DEVICE_REMOVED : CKR_OK));
    return {.call = json.at("call"),
            .nth = json.value("nth", 1L),
            .times = json.value("times", 1L),
            .reader = json.value("reader", firstReader),
            .changesCard = json.contains("card"),
            .card = readCard(json.value("card", Json())),
            .logout = json.value("logout", false),
            .answer = answer.is_string() ? returnValueNamed(answer) : answer.get<CK_RV>()};
}

Description readDescription(const Json& json) {
    allowOnly(json, {"readers", "faults", "log"});
    Description description;
    for (const Json& reader : json.value("readers", Json::parse(R"([{"card": {}}])")))
        description.readers.push_back(readReader(reader, static_cast<CK_SLOT_ID>(description.readers.size())));
    // Read after the readers, because a fault that names none applies to the first of them.
    for (const Json& fault : json.value("faults", Json::array()))
        description.faults.push_back(readFault(fault, description.readers.empty() ? 0 : description.readers[0].id));
    description.log = json.value("log", "");
    return description;
}

std::string configuredPath() {
    return platform::environmentVariable("ORVALA_CPS_SIMULATOR").value_or("");
}

} // namespace

// Compares the path only; a file replaced under the same path shows in readIfReplaced alone.
bool DescriptionFile::hasMoved() const {
    return path_ != configuredPath();
}

// An empty result means that the last description still holds. A file that cannot be opened or
// understood throws.
std::optional<Description> DescriptionFile::readIfReplaced() {
    const std::string path = configuredPath();
    // Every rewrite is a new file: the one held open keeps its identity from being reused.
    if (path_ == path && (path.empty() || platform::fileIdentity(platform::toPath(path)) == identity_))
        return std::nullopt;

    std::shared_ptr<std::FILE> file;
    std::optional<std::uint64_t> identity;
    if (!path.empty()) {
        std::FILE* opened = platform::openForReading(platform::toPath(path));
        if (!opened)
            throw std::system_error(errno, std::generic_category(), path);
        // From here the file is closed on every way out, even when parsing throws.
        file.reset(opened, [](std::FILE* each) { std::fclose(each); });
        identity = platform::fileIdentity(platform::toPath(path));
    }
    Description description = readDescription(file ? Json::parse(file.get()) : Json::object());
    // The members change only once the description has been read in full: after a failure the
    // former state stays, and the next call tries again.
    path_ = path;
    file_ = std::move(file);
    identity_ = identity;
    return description;
}

} // namespace cps_simulator
