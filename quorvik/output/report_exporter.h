// Turns the report data the log parser wrote into the finished report: a text file, a single
// HTML page, or a tabbed HTML page with its companion folder of pictures and style sheets. The
// stylesheets and other template files come from the profile's template folder.
#pragma once

#include <filesystem>

#include "platform/com_ptr.h"
#include "platform/xml/document.h"
#include "reportcfg/iprofiles.h"

class report_exporter_t {
public:
    report_exporter_t() = default;
    report_exporter_t(const report_exporter_t&) = delete;
    report_exporter_t& operator=(const report_exporter_t&) = delete;

    // Makes the report from the data file at the profile's report path, with `options` or, when
    // null, the profile's own export options. On success the profile's report path names the
    // finished report (<report>.txt or <report>.html); a profile without a template gets the root
    // directory's "templates" folder as its template and keeps it. The page or text is written
    // whole (write_file_atomically); an HTML report's companion folder is opened or made first,
    // and its files take their places only once the page is in place (companion_folder_t).
    // Errors: E_INVALIDARG "No export options specified" / "Format options not specified"; the
    // parse error of the data file, a stylesheet or the stage-1 result; "currently only text and
    // html formats supported." for another format; E_NOINTERFACE, with words, for HTML without
    // HTML format options; std::out_of_range when the tabbed stylesheet lacks tabstrip.htc or multipage.htc;
    // a filesystem error for a refused file reference or a companion folder that cannot be made;
    // "cannot copy FILE into FOLDER: CAUSE" (or "cannot move") when a file cannot be put in the
    // companion folder; link_of_another_user for a link another user planted. The report path
    // and the report an earlier run made are then left as they were.
    void export_report(IExportOptions* options, IProfile* profile);

    xml::document_t data_document;
    xml::document_t stylesheet_document;
    com_ptr<IProfile> profile;
    com_ptr<IExportOptions> export_options;
    std::filesystem::path report_path;

private:
    void text_output(const std::filesystem::path& templates);
    void html_output(IFormatOptions* format_options, const std::filesystem::path& templates);
    // Loads report_html_tabbed.xsl into stylesheet_document with the behaviour files pointed at
    // the template folder.
    void prepare_tabbed_stylesheet(const std::filesystem::path& templates);
    void load_stylesheet(const std::filesystem::path& file);
};
