#include "libxml.h"

#include <libexslt/exslt.h>
#include <libxml/uri.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/utf.h"
#include "file_bytes.h"
#include "platform/xml/document.h"

namespace xml::detail {
namespace {

thread_local error_capture* current_capture = nullptr;
thread_local const stylesheet_folder_scope* current_folder_scope = nullptr;

// What libxml2 and libxslt had installed before the service added its hooks: libxml2's and
// libxslt's defaults, or a host program's own. Every call outside the service goes to them, so
// the host sees its libraries behave as if the service were not loaded.
xmlExternalEntityLoader host_entity_loader = nullptr;
xsltDocLoaderFunc host_document_loader = nullptr;
xmlGenericErrorFunc host_xslt_error = nullptr;
void* host_xslt_error_context = nullptr;

// Whether the calling thread is inside an operation of the service: each one runs inside an
// error_capture from its first libxml2 call to its last.
bool in_service()
{
    return current_capture != nullptr;
}

void note_refused_entity(const char* url, const char* id)
{
    if (current_capture)
        current_capture->add_text(std::string("external entity refused: ") + (url ? url : id ? id : "") + "\n");
}

// Nothing the service parses may pull in an external entity or DTD. Parsers the service makes
// itself carry the rule on their own context (refuse_external_entities); this process-wide
// loader is what libxml2 offers for the documents it opens on the service's behalf (schema
// includes), and it leaves every other caller to the loader installed before.
xmlParserInputPtr entity_loader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    if (!in_service())
        return host_entity_loader ? host_entity_loader(url, id, ctxt) : nullptr;
    note_refused_entity(url, id);
    return nullptr;
}

xmlParserInputPtr refuse_entity(void*, const xmlChar* public_id, const xmlChar* system_id)
{
    note_refused_entity(reinterpret_cast<const char*>(system_id), reinterpret_cast<const char*>(public_id));
    return nullptr;
}

// libxslt's messages: printf-style fragments that end with a line feed. Those of the service's
// own calls are captured; any other goes where it went before, as one fragment.
void on_generic_error(void*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    if (current_capture)
        current_capture->add_text(text);
    else if (host_xslt_error)
        host_xslt_error(host_xslt_error_context, "%s", text.c_str());
    else
        std::fputs(text.c_str(), stderr); // libxslt's own default
}

void report_refusal(void* transform_context, const std::string& text)
{
    xsltTransformError(static_cast<xsltTransformContextPtr>(transform_context), nullptr, nullptr, "%s\n", text.c_str());
}

// Stylesheets may include and import local files inside their folder, and document() may read
// them; the security preferences of the transformation have already vetted a document() read
// by its name, and here the file opened is checked again where it really lies. Everything is
// parsed with the service's own safe options, never with the entity loading libxslt asks for.
xmlDocPtr load_for_stylesheet(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type)
{
    if (!in_service())
        return host_document_loader ? host_document_loader(uri, dict, options, context, type) : nullptr;
    if (!uri)
        return nullptr;
    std::string reference(reinterpret_cast<const char*>(uri));
    std::string path = reference;
    if (xmlURIPtr parsed = xmlParseURI(reference.c_str())) {
        std::string scheme = parsed->scheme ? parsed->scheme : "";
        bool local = scheme.empty() || scheme == "file";
        if (local && parsed->path)
            path = parsed->path;
        xmlFreeURI(parsed);
        if (!local) {
            report_refusal(type == XSLT_LOAD_DOCUMENT ? context : nullptr,
                "refused to read '" + reference + "': only local files may be read");
            return nullptr;
        }
    }
    const std::string* folder = stylesheet_folder_scope::current();
    if (!folder || folder->empty()) {
        report_refusal(type == XSLT_LOAD_DOCUMENT ? context : nullptr,
            "refused to read '" + path + "': a stylesheet that was not loaded from a file reads no files");
        return nullptr;
    }
    file_bytes_t file = read_file_bytes_inside(path, *folder, document_t::max_file_bytes);
    if (!file.failure.empty()) {
        report_refusal(type == XSLT_LOAD_DOCUMENT ? context : nullptr, "cannot read '" + path + "': " + file.failure);
        return nullptr;
    }
    parser_ctxt_ptr parser(xmlNewParserCtxt());
    if (!parser)
        return nullptr;
    refuse_external_entities(parser.get());
    refuse_entity_declarations(parser.get());
    if (dict) {
        // libxslt compares names by their interned pointers, so the document must use its dictionary.
        if (parser->dict)
            xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    int safe = (options & (XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS)) | XML_PARSE_NONET | XML_PARSE_BIG_LINES;
    return xmlCtxtReadMemory(
        parser.get(), file.bytes.data(), static_cast<int>(file.bytes.size()), reference.c_str(), nullptr, safe);
}

void refuse_entity_declaration(void* context, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxt*>(context);
    if (current_capture) {
        std::string entity = name ? reinterpret_cast<const char*>(name) : "";
        current_capture->add_error(
            { XML_ERR_USER_STOP, parser->input ? parser->input->line : 0, parser->input ? parser->input->col : 0,
                "entity declarations are not accepted: the document declares the entity '" + entity + "'" });
    }
    xmlStopParser(parser);
}

} // namespace

void refuse_external_entities(xmlParserCtxt* parser)
{
    parser->sax->resolveEntity = refuse_entity;
}

void refuse_entity_declarations(xmlParserCtxt* parser)
{
    parser->sax->entityDecl = refuse_entity_declaration;
}

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        host_entity_loader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(entity_loader);
        host_document_loader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(load_for_stylesheet);
        host_xslt_error = xsltGenericError;
        host_xslt_error_context = xsltGenericErrorContext;
        xsltSetGenericErrorFunc(nullptr, on_generic_error);
        exsltRegisterAll();
    });
}

stylesheet_folder_scope::stylesheet_folder_scope(std::string folder)
    : folder(std::move(folder))
    , outer(current_folder_scope)
{
    current_folder_scope = this;
}

stylesheet_folder_scope::~stylesheet_folder_scope()
{
    current_folder_scope = outer;
}

const std::string* stylesheet_folder_scope::current()
{
    return current_folder_scope ? &current_folder_scope->folder : nullptr;
}

std::string utf8(std::u16string_view text)
{
    return to_utf8(text);
}

std::u16string from_xml(const xmlChar* text)
{
    return text ? to_utf16(reinterpret_cast<const char*>(text)) : std::u16string();
}

std::u16string from_xml(xml_char_ptr text)
{
    return from_xml(text.get());
}

error_capture::error_capture()
    : outer(current_capture)
    , previous_handler(xmlStructuredError)
    , previous_context(xmlStructuredErrorContext)
{
    current_capture = this;
    xmlSetStructuredErrorFunc(this, on_structured_error);
}

error_capture::~error_capture()
{
    xmlSetStructuredErrorFunc(previous_context, previous_handler);
    current_capture = outer;
}

void error_capture::on_structured_error(void* self, xmlError* error)
{
    if (self && error)
        static_cast<error_capture*>(self)->add(*error);
}

void error_capture::add(const xmlError& error)
{
    if (error.level < XML_ERR_ERROR)
        return;
    std::string message = error.message ? error.message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    long column = error.int2 != 0 ? error.int2 : column_hint;
    column_hint = 0;
    if (!first_error)
        first_error = captured_error { error.code, error.line, column, message };
    all += message;
    all += '\n';
}

void error_capture::add_error(captured_error error)
{
    all += error.message;
    all += '\n';
    if (!first_error)
        first_error = std::move(error);
}

void error_capture::add_text(std::string_view text)
{
    pending_text += text;
    for (auto end = pending_text.find('\n'); end != std::string::npos; end = pending_text.find('\n')) {
        std::string line = pending_text.substr(0, end);
        pending_text.erase(0, end + 1);
        if (line.empty())
            continue;
        if (!first_error)
            first_error = captured_error { XML_ERR_INTERNAL_ERROR, 0, 0, line };
        all += line;
        all += '\n';
    }
}

} // namespace xml::detail
