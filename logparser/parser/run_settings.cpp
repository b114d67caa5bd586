/*
 * Turns a profile into run_settings. The names and paths come from its string getters, and the
 * import options from their own XML persistence or from the registry. The time range comes from
 * the profile's range object, narrowed by the import bounds, and the sections from the ReportType
 * XML of its type text. read_run_settings drives these steps in a set order: narrowing must follow
 * read_time_range, because it intersects with the filter that step set. Failures surface as
 * com_error with a message meant for the user.
 */
#include "parser/run_settings.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/xml/document.h"
#include "report/section_kinds.h"
#include "reportcfg/ipersistxml.h"

namespace logparser {

namespace {

std::string text_of(IProfile& profile, HRESULT (IProfile::*getter)(BSTR*))
{
    bstr_t value;
    check((profile.*getter)(value.put()));
    return value.utf8();
}

// The import options through their own persistence: whatever class serves them, the element
// it writes is what the parser reads.
import_settings read_import_options(IImportOptions& options)
{
    com_ptr<IPersistXML> persist;
    // A class that answers the query yet hands back a null pointer counts as lacking the interface
    // too.
    if (FAILED(options.QueryInterface(IPersistXML::iid, persist.put_void())) || !persist)
        throw com_error(E_NOINTERFACE, "the profile's import options cannot be read");
    xml::document_t document;
    auto element = document.create_element(u"ImportOptions");
    document.append_child(element);
    // The options write themselves into a fresh ImportOptions element of a throwaway document, and
    // read_import_settings parses that element back.
    check(persist->save(&element));
    return read_import_settings(element);
}

SYSTEMTIME system_time(DATE date)
{
    SYSTEMTIME time {};
    // A zero return, for a date the conversion cannot represent, becomes the same invalid-range
    // error as a bad range object.
    if (!VariantTimeToSystemTime(date, &time))
        throw com_error(E_INVALIDARG, "the profile's time range is not valid");
    return time;
}

// Milliseconds since 1970 UTC of a local date-time.
std::int64_t instant_ms(DATE date)
{
    SYSTEMTIME time = system_time(date);
    std::tm local {};
    local.tm_year = time.wYear - 1900;
    local.tm_mon = time.wMonth - 1;
    local.tm_mday = time.wDay;
    local.tm_hour = time.wHour;
    local.tm_min = time.wMinute;
    local.tm_sec = time.wSecond;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies at that local time, so
    // the instant is right on either side of a change.
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    // mktime drops the milliseconds, so they are added back: 10:05:03.250 local gives seconds
    // times 1000 plus 250.
    return static_cast<std::int64_t>(seconds) * 1000 + time.wMilliseconds;
}

void read_time_range(IProfile& profile, run_settings& settings)
{
    com_ptr<ITimeRange> range;
    check(profile.get_time_range(range.put()));
    if (!range)
        return;
    LONG kind = 0;
    check(range->get_id(&kind));
    // A custom range keeps the start and end a caller set; calculate would zero them.
    if (kind != trCustom)
        check(range->calculate());
    DATE start = 0, end = 0;
    check(range->get_start(&start));
    check(range->get_end(&end));
    if (kind == trCustom && start == 0.0 && end == 0.0)
        return; // a custom range nobody filled in: all of the logs
    if (start == DATE_INVALID || end == DATE_INVALID)
        throw com_error(E_INVALIDARG, "the profile's time range is not valid");
    // An infinite bound leaves that side of the filter unset and its from or to text empty, so the
    // scan is open at that end.
    if (start > DATE_NEG_INFINITY) {
        settings.filter.start_ms = instant_ms(start);
        settings.from = iso_local(start);
    }
    if (end < DATE_POS_INFINITY) {
        settings.filter.end_ms = instant_ms(end);
        settings.to = iso_local(end);
    }
    // A range that ends before it starts admits no request: an empty report would hide the mistake.
    if (settings.filter.start_ms && settings.filter.end_ms && *settings.filter.start_ms > *settings.filter.end_ms)
        throw com_error(
            E_INVALIDARG, "the profile's time range starts at " + settings.from + ", after its end at " + settings.to);
}

std::string iso_local_ms(std::int64_t instant_ms)
{
    // Division truncates toward zero, so a negative instant is shifted down first to land on the
    // earlier second: -1 ms gives (-1 - 999) / 1000 = -1 second, not 0.
    const std::time_t seconds
        = static_cast<std::time_t>(instant_ms >= 0 ? instant_ms / 1000 : (instant_ms - 999) / 1000);
    std::tm local {};
    // Unlike iso_local, this converts an instant since 1970 to local time. Both print the same
    // pattern, without milliseconds.
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The import options' period and fixed bounds narrow the profile's time range; the report data
// states the stretch it covers.
void narrow_to_import_bounds(run_settings& settings, std::time_t now)
{
    const instant_bounds bounds = import_bounds(settings.import, now);
    // When the import options set neither bound, the profile's range stands as read.
    if (!bounds.start_ms && !bounds.end_ms)
        return;
    const instant_bounds narrowed = intersect({ settings.filter.start_ms, settings.filter.end_ms }, bounds);
    settings.filter.start_ms = narrowed.start_ms;
    settings.filter.end_ms = narrowed.end_ms;
    // Only a bounded side gets new text; an unset side keeps whatever read_time_range wrote.
    if (narrowed.start_ms)
        settings.from = iso_local_ms(*narrowed.start_ms);
    if (narrowed.end_ms)
        settings.to = iso_local_ms(*narrowed.end_ms);
}

} // namespace

std::string iso_local(DATE date)
{
    SYSTEMTIME time = system_time(date);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
        time.wMinute, time.wSecond);
    return text;
}

report_type parse_report_type(std::string_view type_text)
{
    report_type type;
    // A type text that is empty or all whitespace selects every known section kind under its own
    // title, in the order section_kinds lists them.
    if (type_text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        type.name = "Complete";
        type.title = "Complete web log report";
        for (auto const& kind : section_kinds())
            type.sections.push_back({ std::string(kind.id), std::string(kind.title) });
        return type;
    }
    xml::document_t document;
    if (!document.load_xml(type_text))
        throw com_error(
            E_INVALIDARG, "the profile's report type is not valid XML: " + to_utf8(document.parse_error().reason));
    auto root = document.document_element();
    // Any root other than ReportType is rejected rather than read as a type with no sections.
    if (!root || root->tag_name() != u"ReportType")
        throw com_error(E_INVALIDARG, "the profile's report type is not a ReportType document");
    type.name = to_utf8(root->get_attribute(u"Name").value_or(u""));
    type.title = to_utf8(root->get_attribute(u"Title").value_or(u""));
    // Children other than Section are passed over. An Id that no section kind matches goes to
    // unknown_ids in document order and is left out of sections. A repeated Id is added each time
    // it appears.
    for (auto const& child : root->child_elements()) {
        if (child.tag_name() != u"Section")
            continue;
        std::string id = to_utf8(child.get_attribute(u"Id").value_or(u""));
        auto const* kind = find_section_kind(id);
        if (!kind) {
            type.unknown_ids.push_back(id);
            continue;
        }
        std::string title = to_utf8(child.get_attribute(u"Title").value_or(u""));
        if (title.empty())
            title = kind->title;
        type.sections.push_back({ id, title });
    }
    return type;
}

run_settings read_run_settings(IProfile& profile)
{
    run_settings settings;
    settings.profile_name = text_of(profile, &IProfile::get_name);
    settings.report_path = text_of(profile, &IProfile::get_report);
    // An empty report path stops the run here, before the work directory and options are read.
    if (settings.report_path.empty())
        throw com_error(E_FAIL, "the profile names no report file");
    settings.work_dir = text_of(profile, &IProfile::get_work_dir);

    com_ptr<IImportOptions> options;
    check(profile.get_import_options(options.put()));
    // Without import options on the profile, the registry's settings apply. When the options list
    // no logs, only the registry's log files fill that gap, and the other options stay as read.
    settings.import = options ? read_import_options(*options) : registry_import_settings();
    if (settings.import.log_files.empty())
        settings.import.log_files = registry_import_settings().log_files;

    read_time_range(profile, settings);
    // The current time is read once here and handed to import_bounds, which measures the import
    // period against it.
    narrow_to_import_bounds(settings, std::time(nullptr));
    settings.type = parse_report_type(text_of(profile, &IProfile::get_type));
    return settings;
}

} // namespace logparser
