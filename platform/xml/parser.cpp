#include "parser.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>

#include <cerrno>
#include <climits>

namespace xml::detail {
namespace {

// Never the network, never external entities or DTDs, no XInclude; line numbers beyond 65535.
constexpr int safe_options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

// The plug reroutes the parser's events through the validator; it must be gone before the
// parser is freed, on every path.
class schema_plug_t {
public:
    schema_plug_t(xmlSchemaValidCtxt* validator, xmlParserCtxt* parser)
        : plug(xmlSchemaSAXPlug(validator, &parser->sax, &parser->userData))
    {
        if (!plug)
            throw std::bad_alloc();
    }
    ~schema_plug_t() { xmlSchemaSAXUnplug(plug); }
    schema_plug_t(const schema_plug_t&) = delete;
    schema_plug_t& operator=(const schema_plug_t&) = delete;

private:
    xmlSchemaSAXPlugPtr plug;
};

// Validation while parsing knows no position of its own; it asks the parser where it stands.
struct locator_t {
    xmlParserCtxt* parser;
    error_capture* capture;
};

int locate(void* context, const char** file, unsigned long* line)
{
    auto* locator = static_cast<locator_t*>(context);
    *file = locator->parser->input ? locator->parser->input->filename : nullptr;
    *line = static_cast<unsigned long>(xmlSAX2GetLineNumber(locator->parser));
    locator->capture->set_column_hint(xmlSAX2GetColumnNumber(locator->parser));
    return 0;
}

} // namespace

int io_error_code(int errno_value) noexcept
{
    switch (errno_value) {
    case ENOENT:
        return XML_IO_ENOENT;
    case EACCES:
    case EPERM:
        return XML_IO_EACCES;
    case EISDIR:
        return XML_IO_EISDIR;
    case ENOTDIR:
        return XML_IO_ENOTDIR;
    default:
        return XML_IO_LOAD_ERROR;
    }
}

parse_outcome parse_bytes(std::string_view bytes, const std::string& url, text_source source, xmlSchema* schema)
{
    initialize();
    parse_outcome outcome;
    if (bytes.empty()) {
        outcome.error = captured_error { XML_ERR_DOCUMENT_EMPTY, 1, 1, "Document is empty" };
        return outcome;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        outcome.error = captured_error { XML_ERR_INTERNAL_ERROR, 0, 0, "Document is too large" };
        return outcome;
    }
    error_capture capture;
    parser_ctxt_ptr parser(xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
    if (!parser)
        throw std::bad_alloc();
    refuse_external_entities(parser.get());
    // The validating pass runs only over text whose first pass succeeded, so it meets no
    // declaration; its plugged validator changes the callbacks' user data.
    if (!schema)
        refuse_entity_declarations(parser.get());
    xmlCtxtUseOptions(parser.get(), safe_options | (source == text_source::unicode ? XML_PARSE_IGNORE_ENC : 0));

    schema_valid_ctxt_ptr validator;
    locator_t locator { parser.get(), &capture };
    if (schema) {
        validator.reset(xmlSchemaNewValidCtxt(schema));
        if (!validator)
            throw std::bad_alloc();
        xmlSchemaSetValidStructuredErrors(validator.get(), error_capture::on_structured_error, &capture);
        xmlSchemaValidateSetLocator(validator.get(), locate, &locator);
    }
    {
        std::optional<schema_plug_t> plug;
        if (validator)
            plug.emplace(validator.get(), parser.get());
        xmlParseDocument(parser.get());
    }
    doc_ptr doc(parser->myDoc);
    parser->myDoc = nullptr;

    bool valid = !validator || xmlSchemaIsValid(validator.get()) == 1;
    if (doc && parser->wellFormed && valid && !capture.first()) {
        if (!url.empty()) {
            xmlFree(const_cast<xmlChar*>(doc->URL));
            doc->URL = xmlPathToURI(xml_chars(url));
        }
        outcome.doc = std::move(doc);
        return outcome;
    }
    outcome.error = capture.first() ? *capture.first()
                                    : captured_error { parser->errNo ? parser->errNo : XML_ERR_INTERNAL_ERROR, 0, 0,
                                          "the document could not be read" };
    return outcome;
}

} // namespace xml::detail
