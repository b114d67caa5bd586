// An element of a document: its attributes (plain and qualified names, such as "xsi:nil"), its
// children, and the lookups the configuration objects use to find their own elements.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/node.h"

namespace xml {

// One attribute as a namespace-aware reader reports it. Namespace declarations are not
// attributes here; see element_t::namespace_declarations().
struct attribute_t {
    std::u16string namespace_uri; // empty when the attribute has no namespace
    std::u16string local_name;
    std::u16string qualified_name;
    std::u16string value;
};

// A namespace binding an element declares: xmlns="uri" (empty prefix) or xmlns:prefix="uri".
struct namespace_declaration_t {
    std::u16string prefix;
    std::u16string uri;
};

class node_list_t;

class PLATFORM_API element_t : public node_t {
public:
    // The qualified name, "prefix:local" or "local".
    std::u16string tag_name() const;
    std::u16string local_name() const;
    std::u16string namespace_uri() const;

    // Attributes by qualified name. A prefix is resolved through the namespace bindings in
    // scope; an element not yet placed in the tree resolves it through the bindings of the
    // document element, and "xsi" falls back to the XML Schema instance namespace. A prefix
    // that cannot be resolved makes the whole name a plain attribute name.
    std::optional<std::u16string> get_attribute(std::u16string_view name) const;
    void set_attribute(std::u16string_view name, std::u16string_view value);
    // Removing an attribute the element lacks does nothing.
    void remove_attribute(std::u16string_view name);

    // Attributes by namespace URI (empty for none) and local name.
    std::optional<std::u16string> get_attribute_ns(
        std::u16string_view namespace_uri, std::u16string_view local_name) const;
    // Sets an attribute in a namespace; the prefix of `qualified_name` names the binding, which
    // is declared on this element when none in scope fits.
    void set_attribute_ns(
        std::u16string_view namespace_uri, std::u16string_view qualified_name, std::u16string_view value);
    std::vector<attribute_t> attributes() const;
    std::vector<namespace_declaration_t> namespace_declarations() const;
    // Declares a binding on this element (replacing the URI of one with the same prefix).
    void declare_namespace(std::u16string_view prefix, std::u16string_view uri);

    // Every descendant element with that qualified name ("*" for all), in document order.
    node_list_t get_elements_by_tag_name(std::u16string_view name) const;
    // The first direct child element with that qualified name.
    std::optional<element_t> select_single_node(std::u16string_view name) const;
    // All child nodes in order: elements, text, CDATA sections, comments, processing
    // instructions and entity references.
    std::vector<node_t> child_nodes() const;
    std::vector<element_t> child_elements() const;

    // Appends `child` as the last child, moving it when it already has a parent. The child must
    // belong to this element's document (E_INVALIDARG otherwise) and may not be this element or
    // one of its ancestors (E_INVALIDARG). Returns the appended node.
    element_t append_child(const element_t& child);
    node_t append_child(const node_t& child);

private:
    using node_t::node_t;
    friend class node_t;
    friend class document_t;
    friend class node_list_t;
    friend struct detail::document_state;
};

// A snapshot of elements in document order, as get_elements_by_tag_name found them.
class PLATFORM_API node_list_t {
public:
    std::size_t length() const noexcept { return items.size(); }
    // Throws com_error E_INVALIDARG for an index at or beyond length().
    element_t item(std::size_t index) const;

    auto begin() const noexcept { return items.begin(); }
    auto end() const noexcept { return items.end(); }

private:
    std::vector<element_t> items;
    friend class element_t;
    friend class document_t;
    friend struct detail::document_state;
};

} // namespace xml
