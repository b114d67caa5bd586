/*
 * Makes, changes and prints report profile files through the configuration component's objects.
 * make_profile_file fills in defaults, adds one profile to a new Profiles collection, applies the
 * settings and saves it. change_profile_file loads a file, applies the settings to its first
 * profile and saves it back in place. describe_profile_file loads a file and prints one "label:
 * value" line per setting. apply is the shared step: each given setting goes to its property.
 * Import options are rebuilt as XML and loaded into a fresh object, and export, format and URL
 * objects are created when the profile lacks them. Failing results become exceptions through
 * check.
 */
#include "profile_file.h"

#include <stdexcept>
#include <string>

#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/variant.h"
#include "platform/xml/document.h"
#include "reportcfg/classes.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprofiles.h"
#include "reportcfg/iprotectedurl.h"
#include "reportcfg/itimerange.h"
#include "support/product_settings.h"

namespace fs = std::filesystem;

namespace {

// A failing CoCreateInstance, such as for a class that is not registered, throws through check, so
// callers never get back a null object.
template <class I> com_ptr<I> create_object(const CLSID& clsid)
{
    com_ptr<I> object;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.put_void()));
    return object;
}

// The getter is passed as a pointer to a member, so one helper reads every text property and
// returns it converted from BSTR to UTF-8.
std::string read_text(IProfile* profile, HRESULT (IProfile::*getter)(BSTR*))
{
    bstr_t text;
    check((profile->*getter)(text.put()));
    return text.utf8();
}

// write_text is the counterpart for setters: the UTF-8 text is made into a BSTR that lives only
// for the call.
void write_text(IProfile* profile, HRESULT (IProfile::*setter)(BSTR), const std::string& text)
{
    check((profile->*setter)(make_bstr(text).get()));
}

std::string absolute(const std::string& path)
{
    // Empty text stays empty, so "" clears a path instead of becoming the current directory. Other
    // paths become absolute and normalised: "a/../b" run from /home/u gives /home/u/b.
    return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

// The report type of the installed complete.xml with the chosen sections, in the order given
// (every section when none is named), as the one-line text the profile keeps.
std::string report_type(const std::vector<std::string>& sections)
{
    const fs::path complete = fs::path(read_root_directory()) / "complete.xml";
    xml::document_t source;
    // A file that cannot be loaded or parsed raises the document's parse error as an exception.
    if (!source.load(std::string_view(complete.string())))
        source.parse_error().raise();
    const auto type = source.document_element();
    if (!type || type->tag_name() != u"ReportType")
        throw std::runtime_error(complete.string() + " holds no ReportType");

    xml::document_t chosen;
    auto root = chosen.create_element(u"ReportType");
    chosen.append_child(root);
    // The chosen type keeps every attribute of the installed ReportType root, so only its Section
    // list differs.
    for (const auto& attribute : type->attributes())
        root.set_attribute(attribute.qualified_name, attribute.value);
    const auto known = type->child_elements();
    // Only a section's attributes are copied; the new Section gets none of the original's child
    // content.
    auto append = [&](const xml::element_t& section) {
        auto copy = chosen.create_element(u"Section");
        for (const auto& attribute : section.attributes())
            copy.set_attribute(attribute.qualified_name, attribute.value);
        root.append_child(copy);
    };
    // With no ids named, every Section is taken in file order, and the loop below runs zero times.
    if (sections.empty()) {
        for (const auto& section : known)
            if (section.tag_name() == u"Section")
                append(section);
    }
    // For each requested id, the first Section with that Id is appended, so the requested order is
    // kept. Asking for "b,a" when the file has a then b yields Section b and then Section a. A
    // repeated id is appended again. names collects every known id for the error message.
    for (const auto& id : sections) {
        bool found = false;
        std::string names;
        for (const auto& section : known) {
            if (section.tag_name() != u"Section")
                continue;
            const std::string known_id = to_utf8(section.get_attribute(u"Id").value_or(u""));
            names += (names.empty() ? "" : ", ") + known_id;
            if (known_id == id && !found) {
                append(section);
                found = true;
            }
        }
        if (!found)
            throw std::runtime_error("unknown section '" + id + "' (the report type knows: " + names + ")");
    }
    // The profile keeps the chosen type as this serialised text, and describe_profile_file parses
    // it back to list the sections.
    return to_utf8(root.xml());
}

// The profile's import options with the settings' changes, as a new object of the parser's
// class loaded from the changed element: its own load checks every value.
com_ptr<IImportOptions> changed_import_options(IProfile* profile, const profile_settings& settings)
{
    // The old options are saved into this element through IPersistXML. When the profile has none,
    // the element stays bare, and the new options start from only the given settings.
    xml::document_t document;
    auto element = document.create_element(u"ImportOptions");
    document.append_child(element);
    com_ptr<IImportOptions> old;
    check(profile->get_import_options(old.put()));
    if (old) {
        auto persist = old.query<IPersistXML>();
        if (!persist)
            throw com_error(E_NOINTERFACE, "the profile's import options cannot be read");
        check(persist->save(&element));
    }

    // A second document receives the old attributes only. LogFile children are rebuilt below, so
    // any other child element of the old options is not carried over.
    xml::document_t changed_document;
    auto changed = changed_document.create_element(u"ImportOptions");
    changed_document.append_child(changed);
    for (const auto& attribute : element.attributes())
        changed.set_attribute(attribute.qualified_name, attribute.value);
    const std::pair<const std::optional<std::string>*, const char16_t*> attributes[] = {
        { &settings.log_format, u"Format" },
        { &settings.period, u"Period" },
        { &settings.from, u"From" },
        { &settings.to, u"To" },
        { &settings.history, u"History" },
    };
    // For each text setting, unset leaves the attribute as it was, "" removes it, and any other
    // value replaces it. So set --period "" drops Period and keeps From and To.
    for (const auto& [value, name] : attributes)
        if (*value) {
            if ((*value)->empty())
                changed.remove_attribute(name);
            else
                changed.set_attribute(name, to_utf16(**value));
        }
    // TopCount is written as decimal text with no range check here; the new object's load accepts
    // or refuses it.
    if (settings.top_count)
        changed.set_attribute(u"TopCount", to_utf16(std::to_string(*settings.top_count)));
    auto add_log = [&](std::u16string_view path) {
        auto log = changed_document.create_element(u"LogFile");
        log.set_attribute(u"Path", path);
        changed.append_child(log);
    };
    // --logs replaces every LogFile entry. Without it the old entries are copied in their order,
    // with a missing Path kept as an empty one.
    if (settings.logs) {
        for (const auto& pattern : *settings.logs)
            add_log(to_utf16(pattern));
    } else {
        for (const auto& log : element.child_elements())
            if (log.tag_name() == u"LogFile")
                add_log(log.get_attribute(u"Path").value_or(u""));
    }

    auto options = create_object<IImportOptions>(CLSID_ImportOptions);
    auto persist = options.query<IPersistXML>();
    if (!persist)
        throw com_error(E_NOINTERFACE, "the log parser's import options cannot be set");
    // If load refuses a value, check throws before apply calls put_import_options, so the profile
    // keeps its old options.
    check(persist->load(&changed));
    return options;
}

// Each setting is written only when given, so "set" leaves everything else as loaded. For "new",
// make_profile_file has already filled in the defaults.
void apply(IProfile* profile, const profile_settings& settings)
{
    if (settings.name)
        write_text(profile, &IProfile::put_name, *settings.name);
    if (settings.description)
        write_text(profile, &IProfile::put_description, *settings.description);
    if (settings.work_dir)
        write_text(profile, &IProfile::put_work_dir, absolute(*settings.work_dir));
    if (settings.template_folder)
        write_text(profile, &IProfile::put_template_, absolute(*settings.template_folder));
    // Giving sections reads the installed complete.xml through report_type, so an unknown id
    // throws before anything later in apply is written.
    if (settings.sections)
        write_text(profile, &IProfile::put_type, report_type(*settings.sections));

    if (settings.range) {
        com_ptr<ITimeRange> range;
        check(profile->get_time_range(range.put()));
        // An existing time range object is changed in place. Only when the profile has none is a
        // new one created and put into the profile, and the kind is then set on it.
        if (!range) {
            range = create_object<ITimeRange>(CLSID_TimeRange);
            check(profile->put_time_range(range.get()));
        }
        check(range->put_id(*settings.range));
    }

    // Any one import setting rebuilds the whole import options object from the old one plus the
    // changes.
    if (settings.logs || settings.log_format || settings.top_count || settings.period || settings.from || settings.to
        || settings.history)
        check(profile->put_import_options(changed_import_options(profile, settings).get()));

    if (settings.format || settings.report) {
        com_ptr<IExportOptions> export_options;
        check(profile->get_export_options(export_options.put()));
        if (!export_options) {
            export_options = create_object<IExportOptions>(CLSID_ExportOptions);
            check(profile->put_export_options(export_options.get()));
        }
        if (settings.format) {
            com_ptr<IFormatOptions> format_options;
            // Text uses the plain FormatOptions object with format ffText. Tabbed and html both
            // use the HTML format options object and differ only in its tabbed flag.
            if (*settings.format == report_format::text) {
                format_options = create_object<IFormatOptions>(CLSID_FormatOptions);
                check(format_options->put_format(ffText));
            } else {
                auto html = create_object<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
                check(html->put_tabbed(*settings.format == report_format::tabbed ? VARIANT_TRUE : VARIANT_FALSE));
                format_options = html;
            }
            check(export_options->put_format_options(format_options.get()));
        }
        // The URL location is made sure of whenever a format or report is given, and is created
        // with an empty URL when missing, even if no report file is given.
        com_ptr<IProtectedURL> location;
        check(export_options->get_urllocation(location.put()));
        if (!location) {
            location = create_object<IProtectedURL>(CLSID_URLLocation);
            check(location->put_url(make_bstr(u"").get()));
            check(export_options->put_urllocation(location.get()));
        }
        if (settings.report) {
            // The URL is the report file remembered for good, and the report path starts there:
            // the next run writes there without asking.
            const bstr_t report = make_bstr(absolute(*settings.report));
            check(location->put_url(report.get()));
            check(profile->put_report(report.get()));
        }
    }
}

com_ptr<IPersistFile> persist_file(IProfiles* profiles)
{
    // The Profiles collection is read and written as a file only through IPersistFile; without it,
    // loading and saving throw E_NOINTERFACE.
    auto file = com_ptr<IProfiles>(profiles).query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    return file;
}

// The first profile of a loaded file; a file without one is no profile file.
com_ptr<IProfile> first_profile(IProfiles* profiles)
{
    LONG count = 0;
    check(profiles->get_count(&count));
    // A file that loads but holds no profile is refused here, so change and describe never work on
    // an empty collection.
    if (count == 0)
        throw com_error(E_FAIL, "not a valid Brimvale Analyzer profile file");
    com_ptr<IProfile> profile;
    // The first profile is asked for by position, as a LONG 0 in a variant.
    check(profiles->item(variant_t(LONG { 0 }).get(), profile.put()));
    return profile;
}

com_ptr<IProfiles> load_profiles(const fs::path& file)
{
    auto profiles = create_object<IProfiles>(CLSID_Profiles);
    // The file is opened for reading only; a failed load throws through check before any setting
    // is applied.
    check(persist_file(profiles.get())->Load(file_name_to_utf16(file.native()).c_str(), STGM_READ));
    return profiles;
}

} // namespace

void make_profile_file(const fs::path& file, const profile_settings& settings, bool replace)
{
    std::error_code error;
    // The error_code form of exists does not throw, so a path whose existence cannot be checked is
    // treated as absent. --force skips the check and Save overwrites the file.
    if (!replace && fs::exists(file, error))
        throw std::runtime_error(file.string() + " exists; brimprofile set changes it, --force replaces it");

    // Missing settings get defaults. The name comes from the file's stem: /tmp/weekly.xml gives
    // "weekly". The templates come from the installed root, every section is used, the range is
    // trAll and the format is tabbed.
    profile_settings complete = settings;
    if (!complete.name)
        complete.name = file.stem().string();
    if (!complete.template_folder)
        complete.template_folder = (fs::path(read_root_directory()) / "templates").string();
    if (!complete.sections)
        complete.sections.emplace();
    if (!complete.range)
        complete.range = trAll;
    if (!complete.format)
        complete.format = report_format::tabbed;
    // Import options always, so that the profile says which logs it reads.
    if (!complete.log_format)
        complete.log_format = "auto";

    // The new collection holds exactly one profile, added under the final name. Save is called
    // with FALSE, so the collection is written to the path without taking that path as its own
    // file.
    auto profiles = create_object<IProfiles>(CLSID_Profiles);
    com_ptr<IProfile> profile;
    check(profiles->add(make_bstr(*complete.name).get(), profile.put()));
    apply(profile.get(), complete);
    check(persist_file(profiles.get())->Save(file_name_to_utf16(file.native()).c_str(), FALSE));
}

void change_profile_file(const fs::path& file, const profile_settings& settings)
{
    // Only the first profile changes; any other profiles in the file are saved back as they were
    // loaded.
    auto profiles = load_profiles(file);
    apply(first_profile(profiles.get()).get(), settings);
    check(persist_file(profiles.get())->Save(file_name_to_utf16(file.native()).c_str(), FALSE));
}

void describe_profile_file(const fs::path& file, std::ostream& out)
{
    auto profiles = load_profiles(file);
    auto profile = first_profile(profiles.get());
    // The lines come in a fixed order, labelled mostly by the option that sets each one.
    out << "name: " << read_text(profile.get(), &IProfile::get_name) << '\n';
    out << "description: " << read_text(profile.get(), &IProfile::get_description) << '\n';
    out << "template: " << read_text(profile.get(), &IProfile::get_template_) << '\n';
    out << "work-dir: " << read_text(profile.get(), &IProfile::get_work_dir) << '\n';

    com_ptr<ITimeRange> range;
    check(profile->get_time_range(range.put()));
    // A profile without a time range prints "none (all)". A kind without a name prints as its
    // number through range_name.
    LONG kind = trAll;
    if (range)
        check(range->get_id(&kind));
    out << "range: " << (range ? range_name(kind) : std::string("none (all)")) << '\n';

    com_ptr<IImportOptions> import_options;
    check(profile->get_import_options(import_options.put()));
    if (import_options) {
        xml::document_t document;
        auto element = document.create_element(u"ImportOptions");
        document.append_child(element);
        auto persist = import_options.query<IPersistXML>();
        if (!persist)
            throw com_error(E_NOINTERFACE, "the profile's import options cannot be read");
        check(persist->save(&element));
        // Labels are the attribute names in lower case, with Format and TopCount renamed so they
        // match the options log-format and top-count. A missing attribute prints an empty value.
        for (const char16_t* name : { u"Period", u"From", u"To", u"History", u"Format", u"TopCount" }) {
            std::string label = to_utf8(name);
            for (auto& c : label)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (label == "format")
                label = "log-format";
            else if (label == "topcount")
                label = "top-count";
            out << label << ": " << to_utf8(element.get_attribute(name).value_or(u"")) << '\n';
        }
        for (const auto& log : element.child_elements())
            if (log.tag_name() == u"LogFile")
                out << "logs: " << to_utf8(log.get_attribute(u"Path").value_or(u"")) << '\n';
    } else {
        // Without import options there is no logs list to print, only this fixed text.
        out << "logs: (the registry's LogFiles, else the Debian defaults)\n";
    }

    com_ptr<IExportOptions> export_options;
    check(profile->get_export_options(export_options.put()));
    // Without export options or format options the format shows as tabbed and the URL as empty.
    std::string format = "tabbed";
    std::string url;
    if (export_options) {
        com_ptr<IFormatOptions> format_options;
        check(export_options->get_format_options(format_options.put()));
        if (format_options) {
            LONG kind_of_format = 0;
            check(format_options->get_format(&kind_of_format));
            VARIANT_BOOL tabbed = VARIANT_FALSE;
            if (auto html = format_options.query<IHtmlFormatOptions>())
                check(html->get_tabbed(&tabbed));
            // A format object that reports ffText prints "text". Otherwise the tabbed flag
            // decides, and an object without the HTML interface keeps the flag false and prints
            // "html".
            format = kind_of_format == ffText ? "text" : tabbed != VARIANT_FALSE ? "tabbed" : "html";
        }
        com_ptr<IProtectedURL> location;
        check(export_options->get_urllocation(location.put()));
        if (location) {
            bstr_t text;
            check(location->get_url(text.put()));
            url = text.utf8();
        }
    }
    out << "format: " << format << '\n';
    out << "report: " << url << '\n';
    // "last report" comes from the profile's report property, which apply sets together with the
    // URL but which is read separately from it here.
    out << "last report: " << read_text(profile.get(), &IProfile::get_report) << '\n';

    std::string sections;
    xml::document_t type;
    // The stored type is parsed back to list its Section ids. Text that does not parse, or holds
    // no Section, prints "all".
    if (type.load_xml(std::string_view(read_text(profile.get(), &IProfile::get_type))))
        if (auto root = type.document_element())
            for (const auto& section : root->child_elements())
                if (section.tag_name() == u"Section")
                    sections += (sections.empty() ? "" : ",") + to_utf8(section.get_attribute(u"Id").value_or(u""));
    out << "sections: " << (sections.empty() ? "all" : sections) << '\n';
}
