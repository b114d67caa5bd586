#include "platform/xml/document.h"

#include <libxml/schemasInternals.h>

#include <cstring>
#include <system_error>

#include "common/atomic_file.h"
#include "common/utf.h"
#include "document_state.h"
#include "file_bytes.h"
#include "parser.h"
#include "platform/com_error.h"
#include "schema_set.h"

namespace xml {

using namespace detail;

namespace {

// How much of the offending line a parse error quotes, in characters on each side of the
// position: enough to recognise the place, never the whole of a huge line (an attribute of
// hundreds of megabytes, or the first line of some other file a link pointed to).
constexpr std::size_t excerpt_before = 40;
constexpr std::size_t excerpt_after = 40;

// The input as code units of one size: bytes (UTF-8 and the 8-bit encodings) or UTF-16 little
// endian units after a byte order mark, as Windows tools write it. Nothing is decoded as a
// whole: only the excerpt is.
struct source_text {
    std::string_view bytes;
    std::size_t unit { 1 }; // bytes per code unit
    std::size_t first { 0 }; // the first unit after a byte order mark

    std::size_t size() const { return bytes.size() / unit; }
    char32_t at(std::size_t index) const
    {
        if (unit == 1)
            return static_cast<unsigned char>(bytes[index]);
        return static_cast<unsigned char>(bytes[2 * index]) | static_cast<unsigned char>(bytes[2 * index + 1]) << 8;
    }
    // A unit that continues a character begun before it (a UTF-8 continuation byte or a low
    // surrogate), so an excerpt never starts or ends inside a character.
    bool continues(std::size_t index) const
    {
        char32_t c = at(index);
        return unit == 1 ? (c & 0xC0) == 0x80 : c >= 0xDC00 && c <= 0xDFFF;
    }
    std::u16string decode(std::size_t from, std::size_t to) const
    {
        if (unit == 1)
            return to_utf16(bytes.substr(from, to - from));
        std::u16string text;
        for (std::size_t i = from; i < to; ++i)
            text.push_back(static_cast<char16_t>(at(i)));
        return text;
    }
};

// The text of line `line` (1-based) of the input without its line end, or for a long line an
// excerpt around character `column` (1-based; 0 when unknown), with "..." where it was cut.
std::u16string source_line(std::string_view bytes, long line, long column)
{
    if (line <= 0)
        return {};
    source_text text { bytes };
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE)
        text = { bytes, 2, 1 };
    std::size_t const size = text.size();
    std::size_t start = text.first;
    for (long current = 1; current < line; ++current) {
        while (start < size && text.at(start) != U'\n')
            ++start;
        if (start == size)
            return {};
        ++start;
    }
    std::size_t end = start;
    while (end < size && text.at(end) != U'\n')
        ++end;
    if (end > start && text.at(end - 1) == U'\r')
        --end;

    // The position: `column` characters into the line, counted without decoding.
    std::size_t position = start;
    for (long counted = 1; counted < column && position < end; ++counted)
        for (++position; position < end && text.continues(position); ++position) { }
    std::size_t from = position;
    for (std::size_t counted = 0; counted < excerpt_before && from > start; ++counted)
        for (--from; from > start && text.continues(from); --from) { }
    std::size_t to = position;
    for (std::size_t counted = 0; counted < excerpt_after && to < end; ++counted)
        for (++to; to < end && text.continues(to); ++to) { }
    if (end - start <= excerpt_before + excerpt_after) {
        from = start; // a short line is quoted whole
        to = end;
    }
    std::u16string excerpt = text.decode(from, to);
    if (from > start)
        excerpt.insert(0, u"...");
    if (to < end)
        excerpt += u"...";
    return excerpt;
}

parse_error_t make_parse_error(const captured_error& error, std::string_view bytes, std::u16string_view url)
{
    parse_error_t result;
    result.code = parse_error_code(error.code);
    result.line = error.line;
    result.linepos = error.column;
    result.reason = to_utf16(error.message);
    result.url = std::u16string(url);
    result.srctext = source_line(bytes, error.line, error.column);
    return result;
}

xmlSchema* schema_for(const schema_set& set, xmlDoc* doc, std::optional<captured_error>& error)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    std::string uri = root && root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
    auto found = set.by_namespace.find(uri);
    if (found != set.by_namespace.end())
        return found->second->schema.get();
    long line = root ? xmlGetLineNo(root) : 0;
    error = captured_error { XML_SCHEMAV_NOROOT, line, 0,
        uri.empty() ? "no schema for elements without a namespace" : "no schema for the namespace '" + uri + "'" };
    return nullptr;
}

HRESULT file_error_code(int error)
{
    switch (error) {
    case ENOENT:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

[[noreturn]] void throw_save_error(const std::string& path, int error)
{
    HRESULT code = E_FAIL;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        code = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        code = E_ACCESSDENIED;
        break;
    default:
        break;
    }
    throw com_error(code, "cannot save '" + path + "': " + std::strerror(error));
}

} // namespace

document_t::document_t()
    : state(std::make_shared<document_state>())
{
    initialize();
}

document_t::document_t(std::shared_ptr<document_state> state) noexcept
    : state(std::move(state))
{
}

namespace {

bool load_into(document_state& state, std::string_view bytes, const std::string& url_utf8, std::u16string_view url,
    text_source source)
{
    parse_outcome outcome = parse_bytes(bytes, url_utf8, source, nullptr);
    if (outcome.doc && state.schemas && state.validate_on_parse) {
        // Validation runs as a second pass over the bytes, so its errors carry the position in
        // the text; the schema is the one for the root element's namespace.
        std::optional<captured_error> missing;
        if (xmlSchema* schema = schema_for(*state.schemas, outcome.doc.get(), missing))
            outcome = parse_bytes(bytes, url_utf8, source, schema);
        else
            outcome = parse_outcome { nullptr, missing };
    }
    if (!outcome.doc) {
        state.error = make_parse_error(*outcome.error, bytes, url);
        state.replace(doc_ptr(xmlNewDoc(BAD_CAST "1.0")));
        state.url.clear();
        return false;
    }
    state.error = parse_error_t {};
    state.replace(std::move(outcome.doc));
    state.url = std::u16string(url);
    return true;
}

} // namespace

bool document_t::load(std::u16string_view path)
{
    return load(std::string_view(file_name_from_utf16(path)));
}

bool document_t::load(std::string_view path_utf8)
{
    std::string path(path_utf8);
    std::u16string url = to_utf16(path);
    file_bytes_t file = read_file_bytes(path, max_file_bytes);
    if (!file.failure.empty()) {
        // Not a parse error: the system's own code and words for what kept the file from
        // being read, with its name.
        parse_error_t error;
        error.code = file_error_code(file.error);
        error.reason = to_utf16("cannot open '" + path + "': " + file.failure);
        error.url = url;
        state->error = error;
        state->replace(doc_ptr(xmlNewDoc(BAD_CAST "1.0")));
        state->url.clear();
        return false;
    }
    return load_into(*state, file.bytes, path, url, text_source::file);
}

bool document_t::load_xml(std::u16string_view text)
{
    return load_xml(std::string_view(utf8(text)));
}

bool document_t::load_xml(std::string_view text_utf8)
{
    return load_into(*state, text_utf8, {}, {}, text_source::unicode);
}

const parse_error_t& document_t::parse_error() const
{
    return state->error;
}

void document_t::set_schemas(const schema_cache_t& schemas)
{
    state->schemas = schemas.set;
}

void document_t::set_validate_on_parse(bool validate)
{
    state->validate_on_parse = validate;
}

bool document_t::validate_on_parse() const
{
    return state->validate_on_parse;
}

std::u16string document_t::url() const
{
    return state->url;
}

void document_t::save(std::u16string_view path) const
{
    save(std::string_view(file_name_from_utf16(path)));
}

void document_t::save(std::string_view path_utf8) const
{
    std::string path(path_utf8);
    if (path.empty())
        throw com_error(E_INVALIDARG, "cannot save an XML document without a file name");
    std::string text;
    xmlDoc* doc = state->doc.get();
    if (!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0) {
        text = serialise_document(doc);
    } else {
        // A declared encoding is kept, and the text is written in it.
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(doc, &memory, &size, reinterpret_cast<const char*>(doc->encoding));
        if (!memory)
            throw com_error(E_FAIL,
                "cannot save '" + path + "': the text cannot be written in the encoding '"
                    + reinterpret_cast<const char*>(doc->encoding) + "'");
        text.assign(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
        xmlFree(memory);
    }
    try {
        write_file_atomically(path, text);
    } catch (const not_a_regular_file&) {
        throw com_error(E_FAIL, "cannot save '" + path + "': not a regular file");
    } catch (const std::system_error& error) {
        throw_save_error(path, error.code().value());
    }
}

std::u16string document_t::xml() const
{
    return to_utf16(serialise_document(state->doc.get()));
}

std::optional<element_t> document_t::document_element() const
{
    if (xmlNode* root = xmlDocGetRootElement(state->doc.get()))
        return state->element(root);
    return std::nullopt;
}

std::vector<node_t> document_t::child_nodes() const
{
    std::vector<node_t> result;
    for (xmlNode* child = state->doc->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE || child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE)
            result.push_back(state->node(child));
    return result;
}

node_list_t document_t::get_elements_by_tag_name(std::u16string_view name) const
{
    std::vector<xmlNode*> found;
    collect_elements(state->doc->children, utf8(name), found);
    return state->list(found);
}

element_t document_t::create_element(std::u16string_view name)
{
    std::string text = utf8(name);
    if (text.empty())
        throw com_error(E_INVALIDARG, "an element needs a name");
    return state->element(state->track(xmlNewDocNode(state->doc.get(), nullptr, xml_chars(text), nullptr)));
}

element_t document_t::create_element_ns(std::u16string_view namespace_uri, std::u16string_view qualified_name)
{
    std::string uri = utf8(namespace_uri);
    std::string name = utf8(qualified_name);
    std::string prefix;
    if (auto colon = name.find(':'); colon != std::string::npos && colon != 0 && colon + 1 < name.size()) {
        prefix = name.substr(0, colon);
        name.erase(0, colon + 1);
    }
    if (name.empty())
        throw com_error(E_INVALIDARG, "an element needs a name");
    if (uri.empty() && !prefix.empty())
        throw com_error(E_INVALIDARG, "the prefix '" + prefix + "' needs a namespace URI");
    xmlNode* node = state->track(xmlNewDocNode(state->doc.get(), nullptr, xml_chars(name), nullptr));
    if (!uri.empty()) {
        // Declared on the element itself; appending it below a matching binding drops this one.
        xmlNs* ns = xmlNewNs(node, xml_chars(uri), prefix.empty() ? nullptr : xml_chars(prefix));
        if (!ns)
            throw com_error(E_INVALIDARG, "the prefix '" + prefix + "' cannot be bound");
        xmlSetNs(node, ns);
    }
    return state->element(node);
}

node_t document_t::create_text_node(std::u16string_view text)
{
    return state->node(state->track(xmlNewDocText(state->doc.get(), xml_chars(utf8(text)))));
}

node_t document_t::create_cdata_section(std::u16string_view text)
{
    std::string content = utf8(text);
    return state->node(
        state->track(xmlNewCDataBlock(state->doc.get(), xml_chars(content), static_cast<int>(content.size()))));
}

node_t document_t::create_comment(std::u16string_view text)
{
    return state->node(state->track(xmlNewDocComment(state->doc.get(), xml_chars(utf8(text)))));
}

node_t document_t::create_processing_instruction(std::u16string_view target, std::u16string_view data)
{
    std::string name = utf8(target);
    if (name.empty())
        throw com_error(E_INVALIDARG, "a processing instruction needs a target");
    return state->node(state->track(xmlNewDocPI(state->doc.get(), xml_chars(name), xml_chars(utf8(data)))));
}

node_t document_t::append_child(const node_t& child)
{
    xmlDoc* doc = state->doc.get();
    xmlNode* added = child.node;
    if (added->doc != doc)
        throw com_error(E_INVALIDARG, "the node belongs to another document");
    switch (added->type) {
    case XML_ELEMENT_NODE:
        if (xmlDocGetRootElement(doc))
            throw com_error(E_INVALIDARG, "the document already has a document element");
        break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        break;
    default:
        throw com_error(E_INVALIDARG, "only elements, comments and processing instructions stand at the top level");
    }
    xmlUnlinkNode(added);
    if (!xmlAddChild(reinterpret_cast<xmlNode*>(doc), added))
        throw std::bad_alloc();
    return state->node(added);
}

} // namespace xml
