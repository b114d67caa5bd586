// An XML document: load from a file or from text (with validation against a schema cache),
// build and change it through its elements, save it, serialise it and transform it with an XSLT
// stylesheet. Copies of a document_t are handles to the same document.
//
// Loading never reaches the network, never reads external entities or DTDs and performs no
// XInclude. Stylesheets may include, import and read (document()) local files inside the folder
// they were loaded from, and no others; they may not write files, create folders or use the
// network.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/export.h"
#include "platform/xml/element.h"
#include "platform/xml/parse_error.h"
#include "platform/xml/schema_cache.h"

namespace xml {

class PLATFORM_API document_t {
public:
    // An empty document: no document element, url() empty.
    document_t();

    // Replaces the content with the file's. On failure returns false, leaves the document
    // empty and describes the failure in parse_error(): a missing or unreadable file, text that
    // is not well-formed, a document that is not valid against the schema cache. Handles to
    // nodes of the previous content stay usable. The file's own encoding declaration counts.
    // Loading a file reads it whole first. Only a regular file of at most max_file_bytes is
    // read; a folder, FIFO, device or socket, or a larger file, fails at once with a reason
    // that names the file (the parse error's code is then no parse error code).
    static constexpr std::size_t max_file_bytes = std::size_t { 128 } * 1024 * 1024;
    // A wide path comes back to the file name's own bytes (file_name_from_utf16).
    bool load(std::u16string_view path);
    bool load(std::string_view path_utf8);
    // The same for text in memory; the text is Unicode whatever its declaration says.
    bool load_xml(std::u16string_view text);
    bool load_xml(std::string_view text_utf8);
    // The outcome of the last load or load_xml (code 0 after success).
    const parse_error_t& parse_error() const;

    // Validation while loading, on by default; it applies only when a schema cache is set. A
    // document whose root element's namespace has no schema in the cache does not validate.
    void set_schemas(const schema_cache_t& schemas);
    void set_validate_on_parse(bool validate);
    bool validate_on_parse() const;

    // The file name given to the last successful load; empty after load_xml or for a new one.
    std::u16string url() const;

    // Writes the document to the file, in its declared encoding (UTF-8 when it declares none),
    // without adding whitespace. The file is written beside the target and renamed over it, so
    // a failed save leaves the old file whole. Throws com_error: E_INVALIDARG for an empty
    // name, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) for a missing folder, E_ACCESSDENIED when
    // the folder may not be written, E_FAIL otherwise; the description names the file.
    // A wide path comes back to the file name's own bytes, as for load.
    void save(std::u16string_view path) const;
    void save(std::string_view path_utf8) const;

    // The whole document as text: an XML declaration without encoding, then the content.
    std::u16string xml() const;

    std::optional<element_t> document_element() const;
    std::vector<node_t> child_nodes() const;
    node_list_t get_elements_by_tag_name(std::u16string_view name) const;

    // New nodes belong to this document but stand outside its tree until appended.
    element_t create_element(std::u16string_view name);
    // An element in a namespace; the prefix of `qualified_name` (or none) names the binding.
    element_t create_element_ns(std::u16string_view namespace_uri, std::u16string_view qualified_name);
    node_t create_text_node(std::u16string_view text);
    node_t create_cdata_section(std::u16string_view text);
    node_t create_comment(std::u16string_view text);
    node_t create_processing_instruction(std::u16string_view target, std::u16string_view data);
    // Appends a top-level node. An element becomes the document element; a second one is
    // refused with E_INVALIDARG, as is a text node.
    node_t append_child(const node_t& child);

    // Transforms this document with an XSLT stylesheet document and returns the result as
    // UTF-8 text, serialised as the stylesheet's output method says (an XML declaration, if
    // written, names UTF-8). Throws com_error E_FAIL with libxslt's messages when the
    // stylesheet does not compile or the transformation fails. The stylesheet reads only files
    // that lie inside the folder of its url() (subfolders included, every link resolved), so an
    // include, import or document() that reaches outside fails the call; one made by load_xml
    // reads no file at all.
    std::string transform_node(const document_t& stylesheet) const;

private:
    explicit document_t(std::shared_ptr<detail::document_state> state) noexcept;

    std::shared_ptr<detail::document_state> state;
    friend class node_t;
    friend class sax_reader_t;
    friend class xml_writer_t;
};

} // namespace xml
