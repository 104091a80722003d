#include "vitale/internal/XmlDocument.h"

#include "support/Error.h"
#include "vitale/internal/Charsets.h"

#include <fmt/core.h>

namespace vitale::internal {
namespace {

using namespace std::string_view_literals;
using support::Error;

constexpr int MAX_DEPTH = 64;
constexpr auto NOWHERE = std::string_view::npos;

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u32string codePoints;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = static_cast<char32_t>(static_cast<unsigned char>(bytes[i + !bigEndian]) << 8 |
                                                    static_cast<unsigned char>(bytes[i + bigEndian]));
        if (unit >> 10 == 0x37 && !codePoints.empty() && codePoints.back() >> 10 == 0x36)
            codePoints.back() = 0x10000 + ((codePoints.back() & 0x3FF) << 10) + (unit & 0x3FF);
        else
            codePoints += unit;
    }
    return support::encodeUtf8(codePoints);
}

std::string declaredEncoding(std::string_view bytes) {
    pugi::xml_document prolog;
    if (const std::size_t end = bytes.find("?>"); bytes.starts_with("<?xml") && end != NOWHERE)
        prolog.load_buffer(bytes.data(), end + 2, pugi::parse_declaration | pugi::parse_fragment, pugi::encoding_utf8);
    return support::toLower(prolog.first_child().attribute("encoding").as_string("utf-8"));
}

/// XML 1.0 allows no other control, no surrogate and neither U+FFFE nor U+FFFF, as text or as a reference.
bool isXmlCharacter(char32_t codePoint) {
    return codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD || (codePoint >= 0x20 && codePoint <= 0xD7FF) ||
           (codePoint >= 0xE000 && codePoint <= 0xFFFD) || (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
}

/// What stands between "&" and ";".
char32_t resolveReference(std::string_view name) {
    constexpr std::pair<std::string_view, char32_t> PREDEFINED[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [known, character] : PREDEFINED) {
        if (name == known)
            return character;
    }
    std::uint32_t codePoint = 0;
    const bool hexadecimal = name.starts_with("#x");
    const char* const end = name.data() + name.size();
    if (!name.starts_with('#') ||
        std::from_chars(name.data() + 1 + hexadecimal, end, codePoint, hexadecimal ? 16 : 10).ptr != end ||
        !isXmlCharacter(codePoint))
        throw Error("Référence d'entité invalide");
    return codePoint;
}

// Not left to pugixml, which lets unknown entities through as text.
std::string unescape(std::string_view raw) {
    std::string text;
    for (std::size_t start; (start = raw.find('&')) != NOWHERE;) {
        const std::size_t end = raw.find(';', start);
        const char32_t codePoint = resolveReference(end == NOWHERE ? ""sv : raw.substr(start + 1, end - start - 1));
        text.append(raw.substr(0, start)) += support::encodeUtf8({&codePoint, 1});
        raw.remove_prefix(end + 1);
    }
    return text.append(raw);
}

/// Valid UTF-8 of XML 1.0 characters only; a surrogate is not valid UTF-8.
void checkEncoding(std::string_view text) {
    bool ascii = true;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        ascii = ascii && byte < 0x80;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if ((byte < 0x20 && !isXmlCharacter(byte)) ||
            (byte == 0xEF && (text.substr(at + 1, 2) == "\xBF\xBE" || text.substr(at + 1, 2) == "\xBF\xBF")))
            throw Error("Caractère interdit en XML");
    }
    if (!ascii && support::toValidUtf8(text) != text)
        throw Error("Texte mal encodé");
}

template <class NodeOrAttribute>
void resolveText(NodeOrAttribute holder) {
    if (support::contains(holder.value(), "&"))
        holder.set_value(unescape(holder.value()).c_str());
    checkEncoding(holder.value());
}

void resolveElement(pugi::xml_node element, int depth) {
    if (depth > MAX_DEPTH)
        throw Error("Éléments XML trop imbriqués");
    checkEncoding(element.name());
    for (const pugi::xml_attribute attribute : element.attributes()) {
        checkEncoding(attribute.name());
        resolveText(attribute);
    }
    for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element)
            resolveElement(child, depth + 1);
        else if (child.type() == pugi::node_pcdata)
            resolveText(child);
        else
            checkEncoding(child.value());
    }
}

} // namespace

std::string decodeXml(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("<\0?\0"sv))
        return decodeUtf16(bytes, false);
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\0<\0?"sv))
        return decodeUtf16(bytes, true);

    const std::string encoding = declaredEncoding(bytes);
    if (encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii")
        return std::string(bytes);
    if (encoding == "iso-8859-1" || encoding == "iso8859-1" || encoding == "latin1")
        return decode(bytes, Charset::ISO_8859_1);
    if (encoding == "iso-8859-15" || encoding == "iso8859-15" || encoding == "latin9")
        return decode(bytes, Charset::ISO_8859_15);
    if (encoding == "windows-1252" || encoding == "cp1252")
        return decode(bytes, Charset::WINDOWS_1252);
    throw Error("Encodage XML inconnu : " + support::toValidUtf8(encoding));
}

XmlDocument::XmlDocument(std::string_view utf8) {
    parse(utf8.substr(0, utf8.find('\0')));
    if (!root())
        throw Error("Document XML sans élément");
    for (pugi::xml_node node = document_.first_child(); node != root(); node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype)
            throw Error("DOCTYPE interdit");
        if (!support::trim(node.value()).empty())
            throw Error("Texte avant l'élément racine");
    }
    resolveElement(root(), 1);
}

void XmlDocument::parse(std::string_view utf8) {
    const auto load = [this](std::string_view text) {
        constexpr unsigned OPTIONS = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype |
                                     pugi::parse_ws_pcdata | pugi::parse_fragment;
        return document_.load_buffer(text.data(), text.size(), OPTIONS, pugi::encoding_utf8);
    };
    const pugi::xml_parse_result result = load(utf8);
    // pugixml reads on after the root element. The fault lies out there when another node follows the root, or when
    // everything before the faulty tag is a whole document.
    if (result || root().next_sibling())
        return;
    if (!load(utf8.substr(0, utf8.rfind('<', static_cast<std::size_t>(result.offset)))) || !root())
        throw Error(fmt::format("XML mal formé à la position {} : {}", result.offset, result.description()));
}

} // namespace vitale::internal
