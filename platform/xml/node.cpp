#include "platform/xml/node.h"

#include "document_state.h"
#include "platform/com_error.h"

namespace xml {

using namespace detail;

node_t::node_t(std::shared_ptr<document_state> state, xmlNode* node) noexcept
    : state(std::move(state))
    , node(node)
{
}

node_kind node_t::kind() const
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return node_kind::element;
    case XML_CDATA_SECTION_NODE:
        return node_kind::cdata_section;
    case XML_COMMENT_NODE:
        return node_kind::comment;
    case XML_PI_NODE:
        return node_kind::processing_instruction;
    case XML_ENTITY_REF_NODE:
        return node_kind::entity_reference;
    default:
        return node_kind::text;
    }
}

std::u16string node_t::node_name() const
{
    switch (kind()) {
    case node_kind::element:
        return to_utf16(qualified_name(node));
    case node_kind::processing_instruction:
    case node_kind::entity_reference:
        return from_xml(node->name);
    case node_kind::cdata_section:
        return u"#cdata-section";
    case node_kind::comment:
        return u"#comment";
    case node_kind::text:
        break;
    }
    return u"#text";
}

std::u16string node_t::node_value() const
{
    if (kind() == node_kind::element || kind() == node_kind::entity_reference)
        return {};
    return from_xml(node->content);
}

std::u16string node_t::text() const
{
    return from_xml(xml_char_ptr(xmlNodeGetContent(node)));
}

std::u16string node_t::xml() const
{
    return to_utf16(serialise_node(node->doc, node));
}

document_t node_t::owner_document() const
{
    return document_t(state);
}

element_t node_t::to_element() const
{
    if (kind() != node_kind::element)
        throw com_error(E_INVALIDARG, "the node is not an element");
    return element_t(state, node);
}

} // namespace xml
