// The event-based side of the XML service: the reader walks a document's libxml2 tree and
// reports it; the writer builds a new tree from the events.
#include "platform/xml/sax.h"

#include "document_state.h"

#include <libxml/valid.h>

#include "platform/com_error.h"

namespace xml {

using namespace detail;

namespace {

// An absent string, such as a missing prefix or empty content, becomes empty text rather than an
// error.
std::u16string text_of(const xmlChar* text)
{
    return text ? from_xml(text) : std::u16string();
}

// The local part and the prefix of a qualified name.
std::pair<std::string, std::string> split_name(const std::string& qualified)
{
    // Only the first colon splits, and the pair comes back as prefix then local part: "a:b" gives
    // {"a", "b"}, and "b" gives {"", "b"}.
    auto colon = qualified.find(':');
    if (colon == std::string::npos)
        return { "", qualified };
    return { qualified.substr(0, colon), qualified.substr(colon + 1) };
}

// Null and empty text both count as blank, since the loop never runs for them.
bool is_blank(const xmlChar* text)
{
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

} // namespace

// Linear search that returns the first attribute matching both namespace URI and local name; a
// miss throws E_INVALIDARG instead of returning -1.
int sax_attributes_t::index_from_name(std::u16string_view namespace_uri, std::u16string_view local_name) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].namespace_uri == namespace_uri && items[i].local_name == local_name)
            return static_cast<int>(i);
    throw com_error(E_INVALIDARG, "the element has no attribute \"" + to_utf8(local_name) + "\"");
}

// Negative and past-the-end indexes both throw E_INVALIDARG, so callers can index the vector
// directly after this.
const attribute_t& sax_attributes_t::at(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        throw com_error(E_INVALIDARG, "attribute index " + std::to_string(index) + " is out of range");
    return items[static_cast<std::size_t>(index)];
}

void sax_attributes_t::set_value(int index, std::u16string value)
{
    // Called only for its range check, which throws before the vector is touched.
    at(index);
    items[static_cast<std::size_t>(index)].value = std::move(value);
}

// Requires a content handler and a document element, and throws E_INVALIDARG otherwise; the walk
// starts at the document's top-level children so processing instructions around the root are
// reported too.
void sax_reader_t::parse(const document_t& document)
{
    initialize();
    if (!handler)
        throw com_error(E_INVALIDARG, "the reader has no content handler");
    xmlDoc* doc = document.state->doc.get();
    // A document without a root element is rejected before start_document is sent, so the handler
    // never sees a start without an end.
    if (!xmlDocGetRootElement(doc))
        throw com_error(E_INVALIDARG, "the document to read is empty");
    handler->start_document();
    report_children(doc->children);
    handler->end_document();
}

void sax_reader_t::report_children(xmlNode* first)
{
    // Siblings are reported in tree order, and recursion through report_element covers the
    // descendants.
    for (xmlNode* node = first; node; node = node->next) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            report_element(node);
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            // A blank text node is reported as ignorable only when the document has an internal
            // DTD subset and xmlIsMixedElement returns exactly 0 for the parent; 1 (mixed) or -1
            // (no declaration) keep it as characters. CDATA is always characters.
            xmlNode* parent = node->parent;
            // Only a DTD can say that white space between elements carries no meaning.
            if (node->type == XML_TEXT_NODE && parent && parent->type == XML_ELEMENT_NODE && is_blank(node->content)
                && node->doc && node->doc->intSubset && xmlIsMixedElement(node->doc, parent->name) == 0)
                handler->ignorable_whitespace(text_of(node->content));
            else
                handler->characters(text_of(node->content));
            break;
        }
        case XML_ENTITY_REF_NODE:
            // An entity reference is reported as its expanded text rather than as a separate
            // event.
            handler->characters(from_xml(xml_char_ptr(xmlNodeGetContent(node))));
            break;
        case XML_PI_NODE:
            handler->processing_instruction(text_of(node->name), text_of(node->content));
            break;
        // Nodes of these types produce no event, so a writer fed by this reader loses them.
        default: // comments, the document type, declarations
            break;
        }
    }
}

void sax_reader_t::report_element(xmlNode* element)
{
    // Prefixes declared on this element, kept so their mappings can be ended after the element
    // closes.
    std::vector<std::u16string> declared;
    for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        declared.push_back(text_of(ns->prefix));
        // Every mapping starts before start_element, as SAX requires, so the handler sees each
        // binding before any name that uses it.
        handler->start_prefix_mapping(declared.back(), text_of(ns->href));
    }
    sax_attributes_t attributes;
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        std::u16string local = text_of(attribute->name);
        std::u16string uri = attribute->ns ? text_of(attribute->ns->href) : std::u16string();
        // The qualified name is rebuilt from the binding's prefix; an attribute in the default
        // namespace or none keeps its bare local name.
        std::u16string qualified
            = attribute->ns && attribute->ns->prefix ? text_of(attribute->ns->prefix) + u":" + local : local;
        // The value is read through xmlNodeGetContent, which joins the attribute's child text and
        // entity nodes into one string.
        attributes.add({ uri, local, qualified,
            from_xml(xml_char_ptr(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)))) });
    }
    const std::u16string uri = element->ns ? text_of(element->ns->href) : std::u16string();
    const std::u16string local = text_of(element->name);
    const std::u16string qualified = from_xml(xml_chars(qualified_name(element)));
    handler->start_element(uri, local, qualified, attributes);
    report_children(element->children);
    handler->end_element(uri, local, qualified);
    // Mappings end in reverse order of declaration and only after end_element, mirroring the
    // nesting of start events.
    for (auto prefix = declared.rbegin(); prefix != declared.rend(); ++prefix)
        handler->end_prefix_mapping(*prefix);
}

xml_writer_t::xml_writer_t() = default;

// Switches to a new target and forgets any element, pending bindings and started flag from an
// earlier run; until start_document, every other event throws.
void xml_writer_t::set_output(document_t document)
{
    out = std::move(document);
    current = nullptr;
    pending.clear();
    started = false;
}

void xml_writer_t::require_document() const
{
    // Each content event checks this flag, so events outside start_document and end_document throw
    // E_UNEXPECTED.
    if (!started)
        throw com_error(E_UNEXPECTED, "the writer received content before the document started");
}

void xml_writer_t::start_document()
{
    initialize();
    // The writer always starts a fresh version 1.0 tree and never appends to what the target
    // document held.
    doc_ptr fresh(xmlNewDoc(BAD_CAST "1.0"));
    if (!fresh)
        throw std::bad_alloc();
    // Replacing the tree also clears the stored URL and parse error, so the document no longer
    // describes an earlier load.
    out.state->replace(std::move(fresh));
    out.state->url.clear();
    out.state->error = parse_error_t();
    current = nullptr;
    pending.clear();
    started = true;
}

void xml_writer_t::end_document()
{
    require_document();
    // Ending while an element is still open throws, so every start_element needs a matching
    // end_element first.
    if (current)
        throw com_error(E_UNEXPECTED, "the document ended inside an element");
    started = false;
}

void xml_writer_t::start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri)
{
    require_document();
    // Bindings are queued and only declared on the next start_element, since the element they
    // belong to does not exist yet.
    pending.push_back({ utf8(prefix), utf8(uri) });
}

// Nothing is undone here because each binding lives on the element it was declared on and goes out
// of scope with it.
void xml_writer_t::end_prefix_mapping(std::u16string_view)
{
    require_document();
}

xmlNs* xml_writer_t::namespace_for(xmlNode* element, const std::string& prefix, const std::string& uri)
{
    // An empty prefix means the default namespace, which libxml2 looks up and declares with a null
    // prefix.
    const xmlChar* wanted_prefix = prefix.empty() ? nullptr : xml_chars(prefix);
    xmlNs* found = xmlSearchNs(element->doc, element, wanted_prefix);
    // The nearest in-scope binding of the prefix is reused when its URI matches; otherwise a new
    // declaration is added on this element.
    if (found && found->href && uri == reinterpret_cast<const char*>(found->href))
        return found;
    xmlNs* made = xmlNewNs(element, xml_chars(uri), wanted_prefix);
    // xmlNewNs fails when the element already declares that prefix, for example a pending binding
    // with the same prefix but another URI.
    if (!made)
        throw com_error(E_INVALIDARG, "the namespace binding of \"" + prefix + "\" cannot be declared");
    return made;
}

void xml_writer_t::start_element(std::u16string_view namespace_uri, std::u16string_view local_name,
    std::u16string_view qualified_name, const sax_attributes_t& attributes)
{
    require_document();
    xmlDoc* doc = out.state->doc.get();
    // With no element open, an existing root means a second document element, which XML forbids.
    if (!current && xmlDocGetRootElement(doc))
        throw com_error(E_UNEXPECTED, "a document holds one document element");
    // An empty qualified name falls back to the local name, and a non-empty local name overrides
    // the part after the colon.
    const std::string qualified = utf8(qualified_name.empty() ? local_name : qualified_name);
    auto [prefix, local] = split_name(qualified);
    if (!local_name.empty())
        local = utf8(local_name);
    xmlNode* element = xmlNewDocNode(doc, nullptr, xml_chars(local), nullptr);
    if (!element)
        throw std::bad_alloc();
    // The element is attached before any namespace work so xmlSearchNs can see the bindings of its
    // ancestors.
    if (current)
        xmlAddChild(current, element);
    else
        xmlDocSetRootElement(doc, element);
    // Pending bindings from start_prefix_mapping are declared here, on the element that follows
    // them.
    for (const auto& binding : pending)
        if (!xmlNewNs(element, xml_chars(binding.uri), binding.prefix.empty() ? nullptr : xml_chars(binding.prefix)))
            throw com_error(E_INVALIDARG, "the namespace binding of \"" + binding.prefix + "\" is declared twice");
    pending.clear();
    current = element;
    // A namespace URI or a prefix picks or declares a matching binding; with neither, the element
    // must stay out of any inherited default namespace.
    if (!namespace_uri.empty() || !prefix.empty())
        xmlSetNs(element, namespace_for(element, prefix, utf8(namespace_uri)));
    else if (xmlNs* inherited = xmlSearchNs(doc, element, nullptr); inherited && inherited->href && *inherited->href)
        // An element without a namespace inside a default namespace must undeclare it.
        xmlSetNs(element, xmlNewNs(element, BAD_CAST "", nullptr));

    // Attributes without a namespace URI stay unqualified whatever prefix they carry; namespaced
    // ones get a binding through namespace_for.
    for (int i = 0; i < attributes.length(); ++i) {
        const attribute_t& attribute = attributes.at(i);
        auto [attribute_prefix, attribute_local] = split_name(utf8(attribute.qualified_name));
        if (!attribute.local_name.empty())
            attribute_local = utf8(attribute.local_name);
        const std::string value = utf8(attribute.value);
        xmlNs* ns = attribute.namespace_uri.empty()
            ? nullptr
            : namespace_for(element, attribute_prefix, utf8(attribute.namespace_uri));
        if (!xmlNewNsProp(element, ns, xml_chars(attribute_local), xml_chars(value)))
            throw std::bad_alloc();
    }
}

void xml_writer_t::end_element(std::u16string_view, std::u16string_view, std::u16string_view)
{
    require_document();
    if (!current)
        throw com_error(E_UNEXPECTED, "an element ended that had not started");
    // Moves up to the parent element; at the root the parent is the document node, so current
    // becomes null and the next start_element would be a second root.
    current = current->parent && current->parent->type == XML_ELEMENT_NODE ? current->parent : nullptr;
}

void xml_writer_t::characters(std::u16string_view text)
{
    require_document();
    // Outside any element only blank text is accepted and dropped, and any other text throws
    // E_UNEXPECTED.
    if (!current) {
        if (is_blank(xml_chars(utf8(text))))
            return; // white space around the document element belongs to no node
        throw com_error(E_UNEXPECTED, "text outside the document element");
    }
    const std::string bytes = utf8(text);
    // Appends the text to the open element's content; ignorable white space never reaches this
    // point.
    xmlNodeAddContentLen(current, xml_chars(bytes), static_cast<int>(bytes.size()));
}

void xml_writer_t::ignorable_whitespace(std::u16string_view)
{
    // Ignorable white space is dropped, so it does not appear in the written tree.
    require_document();
}

void xml_writer_t::processing_instruction(std::u16string_view target, std::u16string_view data)
{
    require_document();
    xmlDoc* doc = out.state->doc.get();
    const std::string name = utf8(target);
    const std::string content = utf8(data);
    // Empty data gives an instruction with no content instead of an empty string.
    xmlNode* instruction = xmlNewDocPI(doc, xml_chars(name), content.empty() ? nullptr : xml_chars(content));
    if (!instruction)
        throw std::bad_alloc();
    // An instruction outside any element becomes a top-level child of the document, before or
    // after the root depending on when it arrives.
    if (current)
        xmlAddChild(current, instruction);
    else
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), instruction);
}

void xml_writer_t::skipped_entity(std::u16string_view)
{
    // Skipped entities leave nothing in the tree.
    require_document();
}

} // namespace xml
