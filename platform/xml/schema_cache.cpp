/*
 * Loads XSD files into a schema cache: each add reads the file with a size limit, parses it as
 * XML, compiles it with libxml2's schema parser and stores the result under its namespace in the
 * shared schema_set. Read, parse and compile failures become COM errors that carry the libxml2
 * parse code and a message naming the path, and a schema whose target namespace differs from the
 * one requested is rejected. The parsed schema document is kept in the entry next to the compiled
 * schema, which may refer to it.
 */
#include "platform/xml/schema_cache.h"

#include <libxml/schemasInternals.h>

#include <cstring>

#include "file_bytes.h"
#include "parser.h"
#include "platform/com_error.h"
#include "platform/xml/document.h"
#include "platform/xml/parse_error.h"
#include "schema_set.h"

namespace xml {

using namespace detail;

schema_cache_t::schema_cache_t()
    : set(std::make_shared<schema_set>())
{
}

void schema_cache_t::add(std::u16string_view namespace_uri, std::u16string_view xsd_path)
{
    // The UTF-8 temporary lives until the call returns, and the overload copies it at once.
    add(namespace_uri, std::string_view(utf8(xsd_path)));
}

void schema_cache_t::add(std::u16string_view namespace_uri, std::string_view xsd_path_utf8)
{
    std::string path(xsd_path_utf8);
    std::string uri = utf8(namespace_uri);
    std::string failure = "cannot load schema '" + path + "': ";

    file_bytes_t file = read_file_bytes(path, document_t::max_file_bytes);
    if (!file.failure.empty())
        throw com_error(
            parse_error_code(file.error != 0 ? io_error_code(file.error) : XML_IO_LOAD_ERROR), failure + file.failure);
    // The path serves as the base URL so relative includes and imports in the schema resolve
    // against its own location; no validation happens here.
    parse_outcome parsed = parse_bytes(file.bytes, path, text_source::file, nullptr);
    if (!parsed.doc)
        throw com_error(parse_error_code(parsed.error->code),
            failure + "line " + std::to_string(parsed.error->line) + ": " + parsed.error->message);

    auto entry = std::make_shared<schema_entry>();
    entry->source = std::move(parsed.doc);
    {
        // The capture is scoped to compilation so only errors reported by the schema parser are
        // collected.
        error_capture capture;
        schema_parser_ctxt_ptr parser(xmlSchemaNewDocParserCtxt(entry->source.get()));
        if (!parser)
            throw std::bad_alloc();
        xmlSchemaSetParserStructuredErrors(parser.get(), error_capture::on_structured_error, &capture);
        entry->schema.reset(xmlSchemaParse(parser.get()));
        // Any captured error fails the add even when a schema was returned, and a null schema with
        // no captured error reports XML_SCHEMAP_INTERNAL.
        if (!entry->schema || capture.first()) {
            int code = capture.first() ? capture.first()->code : XML_SCHEMAP_INTERNAL;
            std::string messages = capture.messages();
            while (!messages.empty() && messages.back() == '\n')
                messages.pop_back();
            throw com_error(parse_error_code(code),
                failure + "not a valid schema: " + (messages.empty() ? "unknown error" : messages));
        }
    }
    std::string target
        = entry->schema->targetNamespace ? reinterpret_cast<const char*>(entry->schema->targetNamespace) : "";
    // A schema without a target namespace compares as "", so it can only be added under an empty
    // namespace URI.
    if (target != uri)
        throw com_error(E_INVALIDARG, failure + "its target namespace is '" + target + "', not '" + uri + "'");
    // Adding the same namespace again replaces the earlier entry.
    set->by_namespace[uri] = std::move(entry);
}

bool schema_cache_t::has(std::u16string_view namespace_uri) const
{
    return set->by_namespace.count(utf8(namespace_uri)) != 0;
}

} // namespace xml
