// The second stage of an HTML report: copies the XHTML fragments into a new document and, on the
// way, points every picture (IMG src) and linked style sheet (LINK rel="stylesheet" href) at the
// report's companion folder, <report>.files. The names it redirected are kept in `referenced`,
// so the files step can copy or move exactly those files there. Everything else passes through
// unchanged, except white space the reader reports as ignorable.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/xml/sax.h"

class connected_xhtml_writer_t final : public xml::content_handler_base {
public:
    connected_xhtml_writer_t();
    connected_xhtml_writer_t(const connected_xhtml_writer_t&) = delete;
    connected_xhtml_writer_t& operator=(const connected_xhtml_writer_t&) = delete;

    // Returns the connected copy of `fragments` for a report written at `report_path`. Fails with
    // a filesystem error for a reference that is no valid relative name (absolute, "..", empty),
    // and with the XML service's error (E_INVALIDARG) for a picture without "src" or a style
    // sheet link without "href"; the failure names the handler operation it came from.
    xml::document_t convert(const xml::document_t& fragments, const std::filesystem::path& report_path);

    // The companion folder, in portable form; set by convert.
    std::string files_folder;
    // The reference values that were redirected, trimmed, in portable form, ascending.
    std::set<std::string> referenced;

    void start_document() override;
    void end_document() override;
    void start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri) override;
    void end_prefix_mapping(std::u16string_view prefix) override;
    void start_element(std::u16string_view namespace_uri, std::u16string_view local_name,
        std::u16string_view qualified_name, const xml::sax_attributes_t& element_attributes) override;
    void end_element(
        std::u16string_view namespace_uri, std::u16string_view local_name, std::u16string_view qualified_name) override;
    void characters(std::u16string_view text) override;
    void ignorable_whitespace(std::u16string_view text) override;
    void processing_instruction(std::u16string_view target, std::u16string_view data) override;
    void skipped_entity(std::u16string_view name) override;

private:
    // Remembers the reference at `index` of the buffer and points it into the companion folder.
    void redirect(int index);

    xml::sax_attributes_t attributes;
    xml::sax_reader_t reader;
    xml::xml_writer_t writer;
};
