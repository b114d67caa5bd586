/*
 * Implements the element handle: reading and writing attributes, managing namespace declarations,
 * listing and finding children, and appending nodes. Plain attribute calls match the prefix:local
 * name as written, while the _ns calls match the local name together with the namespace URI. A
 * prefix is looked up at the element and then at the document element, so an element filled before
 * it is placed still finds bindings that will be in scope. append_child then removes declarations
 * that the new parent already provides.
 */
#include "platform/xml/element.h"

#include "document_state.h"
#include "platform/com_error.h"

namespace xml {

using namespace detail;

namespace {

// The XML Schema instance namespace, declared on demand by resolve_prefix when xsi is used without
// a binding in scope.
constexpr const char* xsi_namespace = "http://www.w3.org/2001/XMLSchema-instance";

std::string text_of(const xmlChar* text)
{
    // A null libxml2 string, such as a missing prefix, reads as empty.
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string attribute_name(const xmlAttr* attr)
{
    if (attr->ns && attr->ns->prefix)
        return text_of(attr->ns->prefix) + ":" + text_of(attr->name);
    return text_of(attr->name);
}

std::u16string attribute_value(const xmlAttr* attr)
{
    return from_xml(xml_char_ptr(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr))));
}

// Attributes are found by their qualified name, as a DOM finds them.
xmlAttr* find_attribute(xmlNode* node, const std::string& name)
{
    // A linear scan in stored order: the first attribute whose prefix:local name matches is
    // returned.
    for (xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (attribute_name(attr) == name)
            return attr;
    return nullptr;
}

// The binding a prefix stands for at `node`. Elements are filled before they are appended, so
// a node outside the tree also looks at the document element, whose bindings will be in scope.
xmlNs* resolve_prefix(xmlNode* node, const std::string& prefix)
{
    // xmlSearchNs walks up from the node through its ancestors. For a detached node, that covers
    // only its own declarations.
    if (xmlNs* ns = xmlSearchNs(node->doc, node, xml_chars(prefix)))
        return ns;
    if (xmlNode* root = xmlDocGetRootElement(node->doc))
        if (xmlNs* ns = xmlSearchNs(node->doc, root, xml_chars(prefix)))
            return ns;
    // xsi is the only prefix bound without a declaration in scope; the binding is added to the
    // element itself so the output stays well-formed.
    if (prefix == "xsi")
        return xmlNewNs(node, BAD_CAST xsi_namespace, BAD_CAST "xsi");
    return nullptr;
}

void check_result(void* created)
{
    // The setters below report a failed allocation as null, and this turns that into
    // std::bad_alloc.
    if (!created)
        throw std::bad_alloc();
}

void repoint_namespace(xmlNode* node, xmlNs* from, xmlNs* to)
{
    // Moves every reference to one namespace record onto another, across the element, its
    // attributes and its descendant elements. It must run before from is freed, or those
    // references would dangle.
    if (node->ns == from)
        node->ns = to;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (attr->ns == from)
            attr->ns = to;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            repoint_namespace(child, from, to);
}

// An element made on its own declares the namespaces it uses; once it sits below a parent that
// binds the same prefix to the same URI, its own declaration is noise in the output.
void drop_redundant_declarations(xmlNode* element)
{
    // link points at the pointer that holds the current declaration, so removing one splices the
    // list without tracking a previous entry.
    xmlNs** link = &element->nsDef;
    while (xmlNs* declaration = *link) {
        // The search starts at the parent, so the element's own declaration is not found. A null
        // prefix looks up the default namespace.
        xmlNs* outer = xmlSearchNs(element->doc, element->parent, declaration->prefix);
        // Both prefix and URI must match. The same prefix bound to another URI is kept, since it
        // shadows the outer binding.
        if (outer && xmlStrEqual(outer->href, declaration->href)) {
            repoint_namespace(element, declaration, outer);
            *link = declaration->next;
            declaration->next = nullptr;
            xmlFreeNs(declaration);
        } else {
            link = &declaration->next;
        }
    }
}

std::pair<std::string, std::string> split_name(const std::string& name)
{
    auto colon = name.find(':');
    // For example, a:b gives {a, b}, and a:b:c gives {a, b:c}. The names :b, a: and b give an
    // empty prefix with the whole name, so a malformed name is used as it stands.
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size())
        return { "", name };
    return { name.substr(0, colon), name.substr(colon + 1) };
}

} // namespace

std::u16string element_t::tag_name() const
{
    return to_utf16(qualified_name(node));
}

std::u16string element_t::local_name() const
{
    return from_xml(node->name);
}

std::u16string element_t::namespace_uri() const
{
    return node->ns ? from_xml(node->ns->href) : std::u16string();
}

std::optional<std::u16string> element_t::get_attribute(std::u16string_view name) const
{
    if (xmlAttr* attr = find_attribute(node, utf8(name)))
        return attribute_value(attr);
    return std::nullopt;
}

void element_t::set_attribute(std::u16string_view name, std::u16string_view value)
{
    std::string qualified = utf8(name);
    std::string text = utf8(value);
    // An existing attribute is rewritten under its own namespace record, so its prefix is not
    // resolved again.
    if (xmlAttr* attr = find_attribute(node, qualified)) {
        check_result(xmlSetNsProp(node, attr->ns, attr->name, xml_chars(text)));
        return;
    }
    auto [prefix, local] = split_name(qualified);
    // If the prefix does not resolve, the whole qualified name is stored as a plain name without a
    // namespace. For example, foo:bar with no binding for foo becomes an attribute literally named
    // foo:bar.
    xmlNs* ns = prefix.empty() ? nullptr : resolve_prefix(node, prefix);
    if (ns)
        check_result(xmlSetNsProp(node, ns, xml_chars(local), xml_chars(text)));
    else
        check_result(xmlSetNsProp(node, nullptr, xml_chars(qualified), xml_chars(text)));
}

void element_t::remove_attribute(std::u16string_view name)
{
    if (xmlAttr* attr = find_attribute(node, utf8(name)))
        xmlRemoveProp(attr);
}

std::optional<std::u16string> element_t::get_attribute_ns(
    std::u16string_view namespace_uri, std::u16string_view local_name) const
{
    std::string uri = utf8(namespace_uri);
    std::string local = utf8(local_name);
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (text_of(attr->name) != local)
            continue;
        // An attribute without a namespace matches only an empty namespace_uri.
        if (attr->ns ? text_of(attr->ns->href) == uri : uri.empty())
            return attribute_value(attr);
    }
    return std::nullopt;
}

void element_t::set_attribute_ns(
    std::u16string_view namespace_uri, std::u16string_view qualified_name, std::u16string_view value)
{
    std::string uri = utf8(namespace_uri);
    std::string text = utf8(value);
    auto [prefix, local] = split_name(utf8(qualified_name));
    // An empty URI means no namespace: any prefix is dropped and only the local name is stored.
    if (uri.empty()) {
        check_result(xmlSetNsProp(node, nullptr, xml_chars(local), xml_chars(text)));
        return;
    }
    xmlNs* ns = nullptr;
    if (!prefix.empty()) {
        // A prefix already bound to this URI is reused. If it is bound to a different URI, it is
        // dropped and a new declaration follows.
        ns = xmlSearchNs(node->doc, node, xml_chars(prefix));
        if (ns && text_of(ns->href) != uri)
            ns = nullptr;
    } else if (xmlNs* bound = xmlSearchNsByHref(node->doc, node, xml_chars(uri)); bound && bound->prefix) {
        // An attribute in a namespace needs a prefix; the default namespace does not apply.
        ns = bound;
    }
    // xmlNewNs returns null when the prefix is already declared on this element, so numbered
    // variants are tried in turn: for example ns, then ns1 and ns2, up to suffix 999.
    if (!ns) {
        std::string name = prefix.empty() ? "ns" : prefix;
        ns = xmlNewNs(node, xml_chars(uri), xml_chars(name));
        for (int suffix = 1; !ns && suffix < 1000; ++suffix) {
            std::string numbered = name + std::to_string(suffix);
            ns = xmlNewNs(node, xml_chars(uri), xml_chars(numbered));
        }
        check_result(ns);
    }
    check_result(xmlSetNsProp(node, ns, xml_chars(local), xml_chars(text)));
}

std::vector<attribute_t> element_t::attributes() const
{
    std::vector<attribute_t> result;
    // Entries follow the element's stored attribute order; an attribute without a namespace gets
    // an empty URI.
    for (xmlAttr* attr = node->properties; attr; attr = attr->next)
        result.push_back({ attr->ns ? from_xml(attr->ns->href) : std::u16string(), from_xml(attr->name),
            to_utf16(attribute_name(attr)), attribute_value(attr) });
    return result;
}

std::vector<namespace_declaration_t> element_t::namespace_declarations() const
{
    std::vector<namespace_declaration_t> result;
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next)
        result.push_back({ from_xml(ns->prefix), from_xml(ns->href) });
    return result;
}

void element_t::declare_namespace(std::u16string_view prefix, std::u16string_view uri)
{
    std::string name = utf8(prefix);
    std::string href = utf8(uri);
    if (!name.empty() && href.empty())
        throw com_error(E_INVALIDARG, "a namespace prefix cannot be bound to an empty URI");
    // Redeclaring a prefix already declared here changes the URI in place, so elements and
    // attributes using that record follow the new URI. An empty name stands for the default
    // namespace.
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        if (text_of(ns->prefix) == name) {
            // The copy is made before the old string is freed, so a failed allocation leaves the
            // declaration unchanged.
            xmlChar* copy = xmlStrdup(xml_chars(href));
            check_result(copy);
            xmlFree(const_cast<xmlChar*>(ns->href));
            ns->href = copy;
            return;
        }
    }
    if (!xmlNewNs(node, xml_chars(href), name.empty() ? nullptr : xml_chars(name)))
        throw com_error(E_INVALIDARG, "the namespace prefix '" + name + "' cannot be declared");
}

node_list_t element_t::get_elements_by_tag_name(std::u16string_view name) const
{
    std::vector<xmlNode*> found;
    collect_elements(node->children, utf8(name), found);
    return state->list(found);
}

std::optional<element_t> element_t::select_single_node(std::u16string_view name) const
{
    std::string wanted = utf8(name);
    // The name is compared literally with the qualified names of direct children only; no
    // descendants are searched and no path is evaluated.
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && qualified_name(child) == wanted)
            return element_t(state, child);
    return std::nullopt;
}

std::vector<node_t> element_t::child_nodes() const
{
    std::vector<node_t> result;
    for (xmlNode* child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
            result.push_back(node_t(state, child));
            break;
        // Other node kinds are left out of the list.
        default:
            break;
        }
    }
    return result;
}

std::vector<element_t> element_t::child_elements() const
{
    std::vector<element_t> result;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            result.push_back(element_t(state, child));
    return result;
}

element_t element_t::append_child(const element_t& child)
{
    return append_child(static_cast<const node_t&>(child)).to_element();
}

node_t element_t::append_child(const node_t& child)
{
    xmlNode* added = child.node;
    if (added->doc != node->doc)
        throw com_error(E_INVALIDARG, "the node belongs to another document");
    // Walking up from this element rejects appending an element to itself or to one of its own
    // ancestors, which would create a cycle.
    for (xmlNode* ancestor = node; ancestor; ancestor = ancestor->parent)
        if (ancestor == added)
            throw com_error(E_INVALIDARG, "an element cannot be appended to itself or to one of its descendants");
    // Unlinking first detaches the node from its current place, so appending a node that is
    // already in a tree moves it.
    xmlUnlinkNode(added);
    // Linked by hand: xmlAddChild would merge adjacent text nodes and free the one appended.
    added->parent = node;
    added->prev = node->last;
    added->next = nullptr;
    if (node->last)
        node->last->next = added;
    else
        node->children = added;
    node->last = added;
    // This runs after linking, because the search for redundant declarations starts at the new
    // parent. Only elements carry declarations.
    if (added->type == XML_ELEMENT_NODE)
        drop_redundant_declarations(added);
    return node_t(child.state, added);
}

element_t node_list_t::item(std::size_t index) const
{
    // An index equal to or past the size throws E_INVALIDARG instead of reading outside the
    // vector.
    if (index >= items.size())
        throw com_error(E_INVALIDARG, "node list index " + std::to_string(index) + " is out of range");
    return items[index];
}

} // namespace xml
