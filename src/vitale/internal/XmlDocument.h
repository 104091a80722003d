#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace vitale::internal {

/// The document in UTF-8, from the encoding that its first bytes or its declaration name. Throws support::Error for
/// an encoding that is not known here. A document that claims to be UTF-8 is not checked.
std::string decodeXml(std::string_view bytes);

/// A document of the reader library: no DOCTYPE, hence no entity but the predefined ones, bounded nesting, and only
/// valid UTF-8 in its texts. Whatever follows the root element is ignored.
class XmlDocument {
public:
    /// Throws support::Error, whose message never quotes the document's texts.
    explicit XmlDocument(std::string_view utf8);

    pugi::xml_node root() const { return document_.document_element(); }

private:
    void parse(std::string_view utf8);

    pugi::xml_document document_;
};

} // namespace vitale::internal
