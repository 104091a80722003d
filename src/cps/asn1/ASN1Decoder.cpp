/*
 * Turns the BER tree of a card object into a map from tag number to entry, and renders an entry as
 * hexadecimal, characters or a number. read() parses with readBer(), skips children that are not
 * fields, then takes a field with several children as composite and another as plain bytes.
 * Nesting stops there, since the sons of a composite must hold bytes.
 */
#include "cps/asn1/ASN1Decoder.h"

#include "cps/asn1/BerReader.h"
#include "support/Error.h"
#include "support/Log.h"

#include <fmt/format.h>

namespace cps {
namespace {

using ASN1Entry = ASN1Decoder::ASN1Entry;
using Class = BerElement::Class;

const support::Logger logger{"fr.dizirizadev.cps.asn1.ASN1Decoder"};

constexpr std::int32_t OCTET_STRING = 4;

// An element of indefinite length is no field either: read() skips it, while compositeOf() throws
// for it.
bool isField(const BerElement& element) {
    return element.tagClass == Class::CONTEXT && !element.indefinite;
}

/// Of a field that is primitive or that explicitly tags one primitive OCTET STRING.
std::optional<support::Bytes> octetsOf(const BerElement& field) {
    const BerElement* holder = &field;
    // Both 80 01 07 and A0 03 04 01 07 give the single byte 07.
    if (field.children.size() == 1 && field.children[0].tagClass == Class::UNIVERSAL &&
        field.children[0].tagNumber == OCTET_STRING)
        holder = &field.children[0];
    // Still constructed here: an empty constructed field, several children, or a single child that
    // is no primitive OCTET STRING.
    if (holder->constructed)
        return std::nullopt;
    return support::Bytes(holder->content.begin(), holder->content.end());
}

ASN1Entry compositeOf(const BerElement& field) {
    ASN1Entry composite;
    for (const BerElement& child : field.children) {
        ASN1Entry son{.bytes = octetsOf(child)};
        if (!isField(child) || !son.bytes)
            throw support::Error(fmt::format("Donnée CPx illisible : champ composé {} mal formé", field.tagNumber));

        // A repeated tag replaces the earlier value but keeps its place, so a tag occurs once
        // among the sons.
        const auto known = std::find_if(composite.sons.begin(), composite.sons.end(),
                                        [&](const auto& each) { return each.first == child.tagNumber; });
        if (known == composite.sons.end())
            composite.sons.emplace_back(child.tagNumber, std::move(son));
        else
            known->second = std::move(son);
    }
    return composite;
}

} // namespace

support::Text ASN1Entry::getHex() const {
    return bytes ? support::Text(fmt::format("{:02x}", fmt::join(*bytes, ""))) : std::nullopt;
}

support::Text ASN1Entry::getChars() const {
    return bytes ? support::Text(bytesToCharsString(*bytes)) : std::nullopt;
}

support::Text ASN1Entry::getDeci() const {
    const support::Text hex = getHex();
    if (!hex)
        return std::nullopt;
    std::int32_t value = 0;
    if (std::from_chars(hex->data(), hex->data() + hex->size(), value, 16).ec != std::errc{})
        throw support::Error("Donnée CPx illisible : nombre vide ou trop grand");
    // Byte 07 gives "07" and 0A gives "10", while 00 05 keeps its zeros as "0005".
    return value < 10 ? *hex : std::to_string(value);
}

std::string ASN1Entry::toString() const {
    std::vector<std::string> texts;
    for (const auto& son : sons)
        texts.push_back(support::toString(son));
    return fmt::format("ASN1Decoder.ASN1Entry(bytes={}, sons={{{}}})", support::toString(bytes),
                       fmt::join(texts, ", "));
}

bool ASN1Entry::operator==(const ASN1Entry& other) const {
    // The pairs are compared with this same operator, so the order is ignored at each level.
    return bytes == other.bytes && std::is_permutation(sons.begin(), sons.end(), other.sons.begin(), other.sons.end());
}

ASN1Decoder::FieldMap ASN1Decoder::read(std::span<const std::uint8_t> value) {
    if (value.empty())
        return {};
    const std::optional<BerElement> object = readBer(value);
    // Another class or an indefinite length gives no field and no warning; the warning below is
    // for bytes that do not parse and for a primitive application element.
    if (object && (object->tagClass != Class::APPLICATION || object->indefinite))
        return {};
    if (!object || !object->constructed) {
        logger.warn("erreur lecture ASN1Entry");
        return {};
    }

    FieldMap fields;
    for (const BerElement& field : object->children) {
        if (!isField(field))
            continue;
        // When a tag is repeated, the last field with a value wins. A field without one, such as a
        // single child of another type, leaves the map as it is.
        if (field.children.size() > 1)
            fields[field.tagNumber] = compositeOf(field);
        else if (auto octets = octetsOf(field))
            fields[field.tagNumber] = {.bytes = std::move(octets)};
    }
    // The dump walks the whole tree, so it is built only when it will be logged.
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("{}", object->dump());
    return fields;
}

std::string ASN1Decoder::bytesToCharsString(std::span<const std::uint8_t> bytes) {
    std::string text(support::asText(bytes));
    // Other bytes are dropped, not replaced: 41 00 42 gives "AB", and accented letters vanish.
    std::erase_if(text, [](unsigned char byte) { return byte < 0x20 || byte > 0x7E; });
    return text;
}

std::vector<support::Bytes> ASN1Decoder::split(std::span<const std::uint8_t> bytes, std::uint8_t delimiter) {
    std::vector<support::Bytes> runs;
    for (const std::string_view run : support::split(support::asText(bytes), static_cast<char>(delimiter)))
        runs.push_back(support::toBytes(run));
    return runs;
}

} // namespace cps
