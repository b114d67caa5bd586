/*
 * Drives the export. export_report takes the options and template folder from the profile, loads
 * the data file, and hands over to text_output or html_output. Each of these applies XSL
 * stylesheets held in stylesheet_document and writes the result through write_file_atomically
 * inside a run_files commit scope. HTML takes three stages: report.xsl makes the fragments,
 * connected_xhtml_writer_t redirects the references, and a plain or tabbed page stylesheet makes
 * the page. Referenced files are staged in the companion folder before the page is written and
 * take their names only after it. report_path gets its new extension and is stored back in the
 * profile last.
 */
#include "output/report_exporter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/run_files.h"
#include "common/utf.h"
#include "common/win32_error.h"
#include "output/companion_folder.h"
#include "output/connected_xhtml_writer.h"
#include "output/report_path.h"
#include "output/scratch_files.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "platform/shell.h"
#include "support/debug_log.h"

namespace {

// The values get_format returns for the two supported formats; any other value is refused.
constexpr LONG format_text = 1;
constexpr LONG format_html = 2;

// Zero-padded to eight hexadecimal digits, so E_FAIL prints as "0x80004005".
std::string hex_code(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

// "RootDirectory" under HKEY_LOCAL_MACHINE\Software\Brimvale Analyzer, as stored.
std::string root_directory()
{
    // Read from HKEY_LOCAL_MACHINE under the key named here; the value is returned as stored, with
    // nothing appended.
    return registry_key_t::open(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", KEY_ALL_ACCESS)
        .read_string("RootDirectory");
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string here, and the
// failure only shows when the text is parsed.
std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void load_or_raise(xml::document_t& document, const std::filesystem::path& file)
{
    // When loading fails, raise throws the document's parse error.
    if (!document.load(std::string_view(file.string())))
        document.parse_error().raise();
}

// Inserts `prefix` in front of the first `name` at or after `from`; returns where it was found.
std::size_t insert_before(std::string& text, std::string_view name, std::size_t from, const std::string& prefix)
{
    // For example, with prefix "p/" the text "x tabstrip.htc" becomes "x p/tabstrip.htc", and the
    // returned position is where "p/" now starts.
    const std::size_t found = text.find(name, from);
    if (found == std::string::npos)
        throw std::out_of_range("report_html_tabbed.xsl does not name " + std::string(name));
    text.insert(found, prefix);
    return found;
}

} // namespace

void report_exporter_t::export_report(IExportOptions* options, IProfile* given_profile)
{
    debug_stage("stylesheets");
    profile = com_ptr<IProfile>(given_profile);
    export_options = com_ptr<IExportOptions>(options);
    if (!export_options) {
        debug_log() << "export: Options not specified, use default in the profile." << std::endl;
        // Null options fall back to the profile's own default options.
        check(profile->get_export_options(export_options.put()));
    }
    // The profile may also yield none.
    if (!export_options)
        throw com_error(E_INVALIDARG, "No export options specified");
    com_ptr<IFormatOptions> format_options;
    check(export_options->get_format_options(format_options.put()));
    if (!format_options)
        throw com_error(E_INVALIDARG, "Format options not specified");

    bstr_t template_folder;
    check(profile->get_template_(template_folder.put()));
    // An empty template entry is replaced by the root directory's "templates" folder and saved in
    // the profile, so later runs keep it.
    if (template_folder.empty()) {
        template_folder = make_bstr(root_directory() + "/templates");
        check(profile->put_template_(template_folder.get()));
    }
    const std::filesystem::path templates(template_folder.utf8());

    bstr_t report;
    check(profile->get_report(report.put()));
    // At this point the report path names the data file the parser wrote.
    report_path = std::filesystem::path(report.utf8());
    load_or_raise(data_document, report_path);

    LONG format = 0;
    check(format_options->get_format(&format));
    if (format == format_text)
        text_output(templates);
    else if (format == format_html)
        html_output(format_options.get(), templates);
    else
        throw std::runtime_error("currently only text and html formats supported.");
    // Reached only when the output succeeded, so a failure leaves the profile's report path
    // untouched.
    check(profile->put_report(make_bstr(report_path.string()).get()));
}

void report_exporter_t::load_stylesheet(const std::filesystem::path& file)
{
    load_or_raise(stylesheet_document, file);
}

void report_exporter_t::text_output(const std::filesystem::path& templates)
{
    load_stylesheet(templates / "report_text.xsl");
    const std::string text = data_document.transform_node(stylesheet_document);
    debug_stage("file steps");
    // The text report replaces the data path's extension with ".txt".
    report_path = with_extension(report_path, ".txt");
    {
        // The commit scope covers only the write, and ends before the scratch pictures are
        // removed.
        run_files::commit_t commit;
        write_file_atomically(report_path, text);
    }

    // A text report shows no pictures; those the parser drew for it would stay in the scratch
    // folder for good.
    const std::filesystem::path scratch = brimvale::scratch_folder();
    std::vector<std::filesystem::path> pictures;
    // Each Chart's File names a picture in the scratch folder; names that checked_reference
    // refuses are skipped.
    for (const auto& chart : data_document.get_elements_by_tag_name(u"Chart"))
        if (auto file = chart.get_attribute(u"File")) {
            try {
                pictures.push_back(scratch / checked_reference(to_utf8(*file)));
            } catch (const std::filesystem::filesystem_error&) {
                // A name that leads elsewhere names no picture of this run.
            }
        }
    discard_scratch_files(pictures, scratch);
}

void report_exporter_t::html_output(IFormatOptions* format_options, const std::filesystem::path& templates)
{
    const std::filesystem::path scratch = brimvale::scratch_folder();

    debug_log() << "stage1: transform to XHTML fragements, use report.xsl" << std::endl;
    load_stylesheet(templates / "report.xsl");
    xml::document_t fragments;
    // The stage-1 result is parsed as XML, and a parse failure is raised.
    if (!fragments.load_xml(std::string_view(data_document.transform_node(stylesheet_document))))
        fragments.parse_error().raise();

    debug_log() << "stage2: tansform to connected XHTML fragments" << std::endl;
    connected_xhtml_writer_t writer;
    // writer.referenced, filled here, later decides which files go into the companion folder.
    const xml::document_t connected = writer.convert(fragments, report_path);

    com_ptr<IHtmlFormatOptions> html_options;
    // A failed query becomes a com_error carrying the HRESULT and its hex form.
    if (HRESULT hr = format_options->QueryInterface(IHtmlFormatOptions::iid, html_options.put_void()); FAILED(hr))
        throw com_error(hr,
            "the profile's format is HTML, but its format options are plain ones (FormatOptions, not "
            "HtmlFormatOptions) (error "
                + hex_code(hr) + ")");
    VARIANT_BOOL tabbed = VARIANT_FALSE;
    check(html_options->get_tabbed(&tabbed));
    if (tabbed != VARIANT_FALSE) {
        debug_log() << "stage3: transform to tabbed html file" << std::endl;
        prepare_tabbed_stylesheet(templates);
    } else {
        debug_log() << "stage3: transform to single html file" << std::endl;
        load_stylesheet(templates / "report_html.xsl");
    }
    // The connected document is transformed with whichever page stylesheet was loaded just above.
    const std::string page = connected.transform_node(stylesheet_document);

    debug_stage("file steps");
    // Set before the companion folder is named, so the folder follows the ".html" path.
    report_path = with_extension(report_path, ".html");
    // The companion folder first: a name there that cannot be a folder fails the run before
    // anything of the old report is touched.
    companion_folder_t files(with_extension(report_path, ".files"));
    std::vector<std::filesystem::path> copies;
    std::vector<std::filesystem::path> moves;
    // A name found under the templates is copied, which leaves the template in place; any other
    // name is moved out of scratch. For example, a template "logo.png" is copied while a drawn
    // "chart1.png" is moved from scratch.
    for (const std::string& name : writer.referenced) {
        if (std::filesystem::exists(templates / name))
            copies.push_back(templates / name);
        else
            moves.push_back(scratch / name);
    }
    // The tabbed page runs its behaviour scripts from the companion folder too, so that it keeps
    // its tabs wherever page and folder are moved, served or mailed.
    if (tabbed != VARIANT_FALSE)
        for (const char* behaviour : { "tabstrip.htc", "multipage.htc" })
            if (std::filesystem::exists(templates / behaviour))
                copies.push_back(templates / behaviour);
    // All copies are staged before any move.
    for (const auto& file : copies)
        files.copy_in(file);
    for (const auto& file : moves)
        files.move_in(file);
    // Scratch folders emptied by the moves are cleared.
    remove_emptied_folders(moves, scratch);

    debug_log() << "writing report file" << report_path.string() << std::endl;
    run_files::commit_t commit;
    // The page is written first and only then do the staged files take their names. A commit
    // failure therefore leaves the new page in place.
    write_file_atomically(report_path, page);
    files.commit();
}

void report_exporter_t::prepare_tabbed_stylesheet(const std::filesystem::path& templates)
{
    // The stylesheet is edited as text before it is parsed, so the behaviour file names can be
    // given the template folder's URL prefix.
    std::string text = read_file(templates / "report_html_tabbed.xsl");
    // The folder goes into the stylesheet's text as the start of a URL: escaped, it can neither
    // end the attribute nor break the XML, whatever characters the folder's name holds.
    const std::string prefix = url_path(templates.generic_string() + "/");
    // The second search starts from the first match, so multipage.htc must appear after
    // tabstrip.htc in the text.
    const std::size_t first = insert_before(text, "tabstrip.htc", 0, prefix);
    insert_before(text, "multipage.htc", first, prefix);
    // The edited text is parsed straight into stylesheet_document, and a parse failure is raised.
    if (!stylesheet_document.load_xml(std::string_view(text)))
        stylesheet_document.parse_error().raise();
}
