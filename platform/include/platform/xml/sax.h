// Event-based reading and writing of documents: a reader that reports a document's content as
// SAX events to a content handler, an attribute buffer, and a writer that builds a new document
// from the events it receives. A filter sits between reader and writer, passing events on and
// changing what it needs to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/xml/document.h"
#include "platform/xml/element.h"

struct _xmlNode;
struct _xmlNs;

namespace xml {

// The attributes of one element, as the reader reports them and as a filter passes them on.
// Namespace declarations are not attributes here; they arrive as prefix mappings.
class PLATFORM_API sax_attributes_t {
public:
    int length() const noexcept { return static_cast<int>(items.size()); }
    // The index of the attribute with exactly this namespace URI (empty for none) and local
    // name. Throws com_error E_INVALIDARG naming the attribute when the element has none.
    int index_from_name(std::u16string_view namespace_uri, std::u16string_view local_name) const;
    // Throws com_error E_INVALIDARG for an index outside 0 to length() - 1.
    const attribute_t& at(int index) const;
    const std::u16string& value(int index) const { return at(index).value; }

    void add(attribute_t attribute) { items.push_back(std::move(attribute)); }
    // Replaces the whole content with a copy of `other`'s.
    void set_attributes(const sax_attributes_t& other) { items = other.items; }
    // Throws com_error E_INVALIDARG for an index out of range.
    void set_value(int index, std::u16string value);
    void clear() noexcept { items.clear(); }

private:
    std::vector<attribute_t> items;
};

// What a reader calls, in document order. An exception thrown by an operation stops the reader,
// which passes it on to its caller.
class PLATFORM_API content_handler_base {
public:
    virtual void start_document() = 0;
    virtual void end_document() = 0;
    // A namespace binding an element declares, reported just before that element starts; its end
    // follows the element's end.
    virtual void start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri) = 0;
    virtual void end_prefix_mapping(std::u16string_view prefix) = 0;
    virtual void start_element(std::u16string_view namespace_uri, std::u16string_view local_name,
        std::u16string_view qualified_name, const sax_attributes_t& attributes)
        = 0;
    virtual void end_element(
        std::u16string_view namespace_uri, std::u16string_view local_name, std::u16string_view qualified_name)
        = 0;
    // Text, CDATA sections included, and the text of entity references.
    virtual void characters(std::u16string_view text) = 0;
    // White space inside an element that the document's DTD declares to hold elements only.
    virtual void ignorable_whitespace(std::u16string_view text) = 0;
    virtual void processing_instruction(std::u16string_view target, std::u16string_view data) = 0;
    virtual void skipped_entity(std::u16string_view name) = 0;

protected:
    ~content_handler_base() = default;
};

// Reports a document through a content handler. Comments and the document type are not
// reported; everything else is, in document order.
class PLATFORM_API sax_reader_t {
public:
    // The handler is borrowed and must outlive every parse.
    void set_content_handler(content_handler_base* content) noexcept { handler = content; }
    content_handler_base* content_handler() const noexcept { return handler; }

    // Reports the whole document. Throws com_error E_INVALIDARG without a handler or for a
    // document without an element; an exception of the handler stops the parse and leaves here.
    void parse(const document_t& document);

private:
    void report_children(_xmlNode* first);
    void report_element(_xmlNode* element);

    content_handler_base* handler { nullptr };
};

// A content handler that builds a document from the events. The output document's content is
// replaced when a document starts; elements, attributes, namespace bindings, text and processing
// instructions are written as they arrive; ignorable white space and skipped entities are not.
class PLATFORM_API xml_writer_t final : public content_handler_base {
public:
    xml_writer_t();

    // The document the events are written into (a new empty one by default).
    void set_output(document_t document);
    const document_t& output() const noexcept { return out; }

    void start_document() override;
    void end_document() override;
    void start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri) override;
    void end_prefix_mapping(std::u16string_view prefix) override;
    void start_element(std::u16string_view namespace_uri, std::u16string_view local_name,
        std::u16string_view qualified_name, const sax_attributes_t& attributes) override;
    void end_element(
        std::u16string_view namespace_uri, std::u16string_view local_name, std::u16string_view qualified_name) override;
    void characters(std::u16string_view text) override;
    void ignorable_whitespace(std::u16string_view text) override;
    void processing_instruction(std::u16string_view target, std::u16string_view data) override;
    void skipped_entity(std::u16string_view name) override;

private:
    struct mapping {
        std::string prefix; // UTF-8, empty for the default namespace
        std::string uri;
    };
    // The binding of `prefix` to `uri` visible at `element`, declared on it when none is.
    _xmlNs* namespace_for(_xmlNode* element, const std::string& prefix, const std::string& uri);
    void require_document() const;

    document_t out;
    _xmlNode* current { nullptr }; // the open element; null at top level
    std::vector<mapping> pending; // bindings for the next element
    bool started { false };
};

} // namespace xml
