// What the XML service shares about libxml2 and libxslt: one-time setup of the process-wide
// hooks, owners for their handles, text conversion, and the capture of their error reports.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace xml::detail {

// Installs the hooks that keep the service's parses and transformations away from external
// entities and the network and route libxslt's messages to the capture of the calling thread.
// The hooks act only on calls made inside the service (inside an error_capture); any other
// caller in the process, such as a host program using libxml2 itself, is handed to what was
// installed before, so its parses behave as without the service. Runs once per process; every
// entry point of the XML service calls it first.
void initialize();

// Puts the no-external-entity rule on a parser context the service made.
void refuse_external_entities(xmlParserCtxt* parser);
// Makes a parser context the service made stop at the first entity declaration, with an error
// that says so. Nothing the service reads needs entities, and expanding declared ones has no
// useful bound (a few kilobytes can expand to gigabytes), so none is accepted. The context
// must be the user data its callbacks receive (no validator plugged in).
void refuse_entity_declarations(xmlParserCtxt* parser);

// The folder a stylesheet may read from while the calling thread compiles and runs it: its
// includes, imports and document() calls reach no file outside it (its subfolders count as
// inside). A stylesheet given to someone else's profile could otherwise pull any XML file the
// user can read into a report the user then publishes. Scopes nest; without one, or with an
// empty folder (a stylesheet that was not loaded from a file), a stylesheet reads nothing.
class stylesheet_folder_scope {
public:
    // `folder`: an absolute path with every link resolved, or empty.
    explicit stylesheet_folder_scope(std::string folder);
    ~stylesheet_folder_scope();
    stylesheet_folder_scope(const stylesheet_folder_scope&) = delete;
    stylesheet_folder_scope& operator=(const stylesheet_folder_scope&) = delete;

    // The folder of the innermost scope, or null outside every scope.
    static const std::string* current();

private:
    std::string folder;
    const stylesheet_folder_scope* outer { nullptr };
};

struct doc_free {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using doc_ptr = std::unique_ptr<xmlDoc, doc_free>;

struct parser_ctxt_free {
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using parser_ctxt_ptr = std::unique_ptr<xmlParserCtxt, parser_ctxt_free>;

struct schema_free {
    void operator()(xmlSchema* schema) const noexcept { xmlSchemaFree(schema); }
};
using schema_ptr = std::unique_ptr<xmlSchema, schema_free>;

struct schema_parser_ctxt_free {
    void operator()(xmlSchemaParserCtxt* ctxt) const noexcept { xmlSchemaFreeParserCtxt(ctxt); }
};
using schema_parser_ctxt_ptr = std::unique_ptr<xmlSchemaParserCtxt, schema_parser_ctxt_free>;

struct schema_valid_ctxt_free {
    void operator()(xmlSchemaValidCtxt* ctxt) const noexcept { xmlSchemaFreeValidCtxt(ctxt); }
};
using schema_valid_ctxt_ptr = std::unique_ptr<xmlSchemaValidCtxt, schema_valid_ctxt_free>;

struct xml_char_free {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using xml_char_ptr = std::unique_ptr<xmlChar, xml_char_free>;

// libxml2 text is UTF-8; the service's interface is UTF-16.
std::string utf8(std::u16string_view text);
inline const xmlChar* xml_chars(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}
std::u16string from_xml(const xmlChar* text);
std::u16string from_xml(xml_char_ptr text);

// The first error a call reported, with its position.
struct captured_error {
    int code { 0 }; // libxml2 error number
    long line { 0 };
    long column { 0 }; // 0 when the report gives none
    std::string message;
};

// Collects the errors libxml2 and libxslt report on this thread while it lives, instead of
// printing them. Scopes nest: the innermost one collects.
class error_capture {
public:
    error_capture();
    ~error_capture();
    error_capture(const error_capture&) = delete;
    error_capture& operator=(const error_capture&) = delete;

    // For the per-context error hooks of schema parsers and validators.
    static void on_structured_error(void* self, xmlError* error);
    // libxslt's messages arrive as printf-style fragments.
    void add_text(std::string_view text);
    // An error the service itself finds while libxml2 parses.
    void add_error(captured_error error);
    // The column of the next error that reports none (schema validation reports lines only).
    void set_column_hint(long column) { column_hint = column; }

    const std::optional<captured_error>& first() const { return first_error; }
    // Every error message so far, one per line.
    const std::string& messages() const { return all; }

private:
    void add(const xmlError& error);

    std::optional<captured_error> first_error;
    std::string all;
    std::string pending_text;
    long column_hint { 0 };
    error_capture* outer { nullptr };
    xmlStructuredErrorFunc previous_handler { nullptr };
    void* previous_context { nullptr };
};

} // namespace xml::detail
