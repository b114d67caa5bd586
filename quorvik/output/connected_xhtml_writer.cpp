/*
 * Streams the fragments document through the SAX reader into a new document, acting as the
 * reader's content handler and passing each event on to an XML writer. Only start_element changes
 * anything. For IMG, and for LINK whose rel is a stylesheet, it copies the attributes into the
 * reusable `attributes` buffer, rewrites src or href through redirect, and forwards the buffer
 * instead. Every handler body runs inside handled, which turns any exception into a com_error
 * whose source names the SAX operation. convert sets files_folder before parsing, and referenced
 * accumulates across calls because convert never clears it.
 */
#include "output/connected_xhtml_writer.h"

#include <algorithm>
#include <cctype>

#include "common/utf.h"
#include "output/report_path.h"
#include "platform/com_error.h"

namespace {

// Element and attribute values compared the way HTML names are: letters in either case.
bool same_name(std::u16string_view a, std::u16string_view b)
{
    // The four-iterator form makes strings of different lengths unequal. Only ASCII letters are
    // folded, so "Img" matches "IMG" while any other character must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
        return lower(x) == lower(y);
    });
}

// Strips the HTML white space characters from both ends; text that is all blank gives an empty
// string.
std::u16string trimmed(std::u16string_view text)
{
    auto blank
        = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

// Runs one handler operation; a failure goes back to the reader with the operation named.
template <class Body> void handled(const char* operation, Body&& body)
{
    // Exceptions must not escape a handler in their own form, so both kinds are rethrown as
    // com_error with `source` set to "connected_xhtml_writer." plus the operation.
    try {
        body();
    } catch (const com_error& error) {
        error_record record = error.record();
        // A description the error already carries is kept; otherwise the what() text fills it in.
        if (!error.has_description())
            record.description = to_utf16(error.what());
        record.source = to_utf16(std::string("connected_xhtml_writer.") + operation);
        throw com_error(error.code(), std::move(record));
    } catch (const std::exception& error) {
        error_record record;
        record.description = to_utf16(error.what());
        record.source = to_utf16(std::string("connected_xhtml_writer.") + operation);
        // Anything that is not a com_error is reported as E_FAIL.
        throw com_error(E_FAIL, std::move(record));
    }
}

} // namespace

connected_xhtml_writer_t::connected_xhtml_writer_t()
{
    // The reader keeps this pointer and calls back into this object during parse.
    reader.set_content_handler(this);
}

xml::document_t connected_xhtml_writer_t::convert(
    const xml::document_t& fragments, const std::filesystem::path& report_path)
{
    // Each convert starts a fresh output document.
    writer.set_output(xml::document_t());
    files_folder = with_extension(report_path, ".files").generic_string();
    reader.parse(fragments);
    return writer.output();
}

void connected_xhtml_writer_t::redirect(int index)
{
    // checked_reference rejects a value that is not a valid relative name, which stops the whole
    // conversion.
    const std::u16string value = trimmed(attributes.value(index));
    const std::filesystem::path reference = checked_reference(to_utf8(value));
    // The full relative name is recorded so the files step can find the file where it lies now.
    referenced.insert(reference.generic_string());
    // Only the last part of the name is kept for the page. For example, "charts/a.png" is recorded
    // as "charts/a.png" but points at files_folder/a.png.
    const std::filesystem::path target = std::filesystem::path(files_folder) / reference.filename();
    // url_path turns the folder path into URL form before it goes into the attribute.
    attributes.set_value(index, to_utf16(url_path(target.generic_string())));
}

void connected_xhtml_writer_t::start_element(std::u16string_view namespace_uri, std::u16string_view local_name,
    std::u16string_view qualified_name, const xml::sax_attributes_t& element_attributes)
{
    handled("startElement", [&] {
        // The element name is compared without regard to its namespace URI, while "src" is looked
        // up in the element's own namespace.
        if (same_name(local_name, u"IMG")) {
            const int index = element_attributes.index_from_name(namespace_uri, u"src");
            // The element's attributes are copied into the buffer so the change does not touch the
            // reader's own attribute list.
            attributes.set_attributes(element_attributes);
            redirect(index);
            writer.start_element(namespace_uri, local_name, qualified_name, attributes);
            return;
        }
        if (same_name(local_name, u"LINK")) {
            const int rel = element_attributes.index_from_name(namespace_uri, u"rel");
            // Only style sheet links are redirected; any other LINK, such as an icon, passes
            // through unchanged.
            if (same_name(trimmed(element_attributes.value(rel)), u"STYLESHEET")) {
                const int index = element_attributes.index_from_name(namespace_uri, u"href");
                attributes.set_attributes(element_attributes);
                redirect(index);
                writer.start_element(namespace_uri, local_name, qualified_name, attributes);
                return;
            }
        }
        // Every other element is forwarded with its attributes as they came.
        writer.start_element(namespace_uri, local_name, qualified_name, element_attributes);
    });
}

void connected_xhtml_writer_t::start_document()
{
    handled("startDocument", [&] { writer.start_document(); });
}

void connected_xhtml_writer_t::end_document()
{
    handled("endDocument", [&] { writer.end_document(); });
}

void connected_xhtml_writer_t::start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri)
{
    handled("startPrefixMapping", [&] { writer.start_prefix_mapping(prefix, uri); });
}

void connected_xhtml_writer_t::end_prefix_mapping(std::u16string_view prefix)
{
    handled("endPrefixMapping", [&] { writer.end_prefix_mapping(prefix); });
}

void connected_xhtml_writer_t::end_element(
    std::u16string_view namespace_uri, std::u16string_view local_name, std::u16string_view qualified_name)
{
    handled("endElement", [&] { writer.end_element(namespace_uri, local_name, qualified_name); });
}

void connected_xhtml_writer_t::characters(std::u16string_view text)
{
    handled("characters", [&] { writer.characters(text); });
}

void connected_xhtml_writer_t::processing_instruction(std::u16string_view target, std::u16string_view data)
{
    handled("processingInstruction", [&] { writer.processing_instruction(target, data); });
}

// Ignorable white space and skipped entities do not reach the connected document.
void connected_xhtml_writer_t::ignorable_whitespace(std::u16string_view)
{
}

// The handler interface requires this override; the entity is dropped rather than written out.
void connected_xhtml_writer_t::skipped_entity(std::u16string_view)
{
}
