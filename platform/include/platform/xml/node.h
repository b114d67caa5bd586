// A handle to one node of a document: an element, a piece of text, a comment, a processing
// instruction. A handle keeps its document's tree alive, so it never dangles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/export.h"

struct _xmlNode;

namespace xml {

namespace detail {
struct document_state;
}

class document_t;
class element_t;

enum class node_kind { element, text, cdata_section, comment, processing_instruction, entity_reference };

class PLATFORM_API node_t {
public:
    node_kind kind() const;
    bool is_element() const { return kind() == node_kind::element; }
    // The element's qualified name, the target of a processing instruction, the name of an
    // entity reference; "#text", "#cdata-section" or "#comment" for the others.
    std::u16string node_name() const;
    // The text of a text, CDATA section or comment node, the data of a processing instruction;
    // empty for elements and entity references.
    std::u16string node_value() const;
    // All text inside the node, descendants included, in document order.
    std::u16string text() const;
    // The node serialised as XML text.
    std::u16string xml() const;

    document_t owner_document() const;
    // The node as an element; throws com_error E_INVALIDARG when it is none.
    element_t to_element() const;

    bool operator==(const node_t& other) const noexcept { return node == other.node; }

protected:
    node_t(std::shared_ptr<detail::document_state> state, _xmlNode* node) noexcept;

    std::shared_ptr<detail::document_state> state;
    _xmlNode* node { nullptr };

    friend class document_t;
    friend class element_t;
    friend struct detail::document_state;
};

} // namespace xml
