#include "vitale/internal/VitaleXmlMapper.h"

#include "support/Error.h"
#include "vitale/internal/XmlDocument.h"

#include <fmt/core.h>

namespace vitale::internal {
namespace {

std::string_view localName(std::string_view name) {
    return name.substr(name.find(':') + 1);
}

/// An element, or an attribute, which reads like an element that holds only text.
struct Source {
    std::string_view name;
    pugi::xml_node element{};
    std::string_view attributeValue{};

    std::string text() const {
        std::string text(attributeValue);
        for (const pugi::xml_node child : element.children())
            text += child.value();
        return text;
    }

    template <class Visitor>
    void forEachAttribute(Visitor visit) const {
        for (const pugi::xml_attribute attribute : element.attributes()) {
            if (const std::string_view key = attribute.name(); key != "xmlns" && !key.starts_with("xmlns:"))
                visit(Source{.name = localName(key), .attributeValue = attribute.value()});
        }
    }

    /// False when there is none.
    template <class Visitor>
    bool forEachElement(Visitor visit) const {
        bool found = false;
        for (const pugi::xml_node child : element.children()) {
            if (child.type() == pugi::node_element) {
                visit(Source{.name = localName(child.name()), .element = child});
                found = true;
            }
        }
        return found;
    }

    /// For a record, a list or a map, none of which can be written as a text.
    template <class Visitor>
    void forEachItem(Visitor visit) const {
        if (!forEachElement(visit) && !support::trim(text()).empty())
            refuseValue();
    }

    [[noreturn]] void refuseValue() const { throw support::Error(fmt::format("Valeur invalide pour \"{}\"", name)); }
};

struct RecordReader {
    bool trimsTexts = false;
    bool skipsUnknown = false;

    template <support::Record R>
    R readDocument(std::string_view utf8) const {
        const XmlDocument document(utf8);
        R record;
        read(Source{.name = document.root().name(), .element = document.root()}, record);
        return record;
    }

    template <support::Record R>
    void read(const Source& source, R& record) const {
        const auto readMember = [&](const Source& member) {
            bool known = false;
            support::forEachField<R>([&](const auto& field) {
                if (field.name == member.name) {
                    read(member, record.*field.member);
                    known = true;
                }
            });
            if (!known)
                meetUnknown(member);
        };
        source.forEachAttribute(readMember);
        source.forEachItem(readMember);
    }

    template <class T>
    void read(const Source& source, std::optional<T>& member) const {
        read(source, member.emplace(T{}));
        if constexpr (support::isA<T, std::vector>) {
            if (member->empty())
                member.reset();
        }
    }

    template <class T>
    void read(const Source& wrapper, std::vector<T>& list) const {
        wrapper.forEachItem([&](const Source& item) { read(item, list.emplace_back()); });
    }

    void read(const Source& source, std::pair<std::string, std::string>& entry) const {
        entry.first = source.name;
        read(source, entry.second);
    }

    void read(const Source& source, std::string& text) const {
        const auto unknown = [this](const Source& inner) { meetUnknown(inner); };
        source.forEachAttribute(unknown);
        source.forEachElement(unknown);
        text = trimsTexts ? std::string(support::trim(source.text())) : source.text();
    }

    void read(const Source& source, bool& flag) const {
        const std::string word = support::toLower(support::trim(source.text()));
        flag = word == "true" || word == "1";
        if (!flag && word != "false" && word != "0" && !word.empty())
            source.refuseValue();
    }

    void meetUnknown(const Source& source) const {
        if (!skipsUnknown)
            throw support::Error(fmt::format("Élément inconnu \"{}\"", source.name));
    }
};

} // namespace

model::data::TAsnDonneesVitale VitaleXmlMapper::readCard(std::string_view bytes) {
    return RecordReader{.trimsTexts = true, .skipsUnknown = true}.readDocument<model::data::TAsnDonneesVitale>(
        decodeXml(bytes));
}

model::InformationAPI VitaleXmlMapper::readInformation(std::string_view bytes) {
    std::string text(bytes);
    std::erase(text, '\0');
    // The agent does not start without this document: a badly encoded table name is no reason to refuse it.
    return RecordReader{}.readDocument<model::InformationAPI>(support::toValidUtf8(decodeXml(text)));
}

} // namespace vitale::internal
