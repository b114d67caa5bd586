/*
 * Carries out one parse of a profile. It reads the settings, scans the logs (through a history
 * store when the settings name one), counts the summary and builds each section the report type
 * lists. It then draws the charts into a run folder and finally writes the report data file.
 * Progress goes to events as three weighted tasks. Any com_error thrown along the way ends the
 * run, including a cancel answered by a sink, and the run folder's destructor then removes the
 * pictures.
 */
#include "parser/parse_run.h"

#include <malloc.h>

#include <ctime>
#include <filesystem>

#include "common/debug_stream.h"
#include "formats/civil_time.h"
#include "frame/module.h"
#include "history/history_place.h"
#include "history/history_retention.h"
#include "history/history_scan.h"
#include "history/history_store.h"
#include "parser/audience_setup.h"
#include "parser/run_settings.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "platform/shell.h"
#include "reading/log_scan.h"
#include "reading/log_sources.h"
#include "report/charts.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"
#include "report/sections.h"

namespace logparser {

namespace {

namespace fs = std::filesystem;

// Shares of the overall progress; they add up to 100.
constexpr int reading_weight = 70;
constexpr int drawing_weight = 20;
constexpr int writing_weight = 10;

std::string join(const std::vector<std::string>& texts, std::string_view separator)
{
    // The separator goes only between items, so an empty list gives an empty string.
    std::string joined;
    for (auto const& text : texts) {
        if (!joined.empty())
            joined += separator;
        joined += text;
    }
    return joined;
}

std::string local_now()
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    DATE date = 0;
    // GetLocalTime gives the wall-clock fields, and the OLE DATE conversion puts them in the form
    // iso_local takes.
    SystemTimeToVariantTime(&now, &date);
    return iso_local(date);
}

// The run's picture folder, removed again unless the run succeeded.
class run_folder_t {
public:
    // The folder is created at construction, so every way out of the run after that, by throw or
    // by return, reaches the destructor.
    run_folder_t()
        : path(brimvale::make_run_folder())
    {
    }
    ~run_folder_t()
    {
        if (!kept) {
            std::error_code error;
            // Errors from removal are caught in the error_code, so the destructor does not throw.
            fs::remove_all(path, error);
        }
    }
    void keep() { kept = true; }
    const fs::path path;

private:
    bool kept { false };
};

// Today's date on this machine's clock, days since 1970-01-01.
std::int64_t local_today()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// What a history adds to the logs' counts: the months it keeps only as totals.
struct history_extras {
    std::vector<month_totals> earlier_months;
    std::vector<std::string> notes; // for the report's readers
};

scan_result read_logs(const run_settings& settings, const count_settings& counting, events_t& events,
    summary_t& summary, history_extras& extras)
{
    events.task("Reading the logs", reading_weight);
    // Unreadable matches are reported one by one, but only a listing with no files stops the run
    // here.
    source_listing listing = find_log_sources(settings.import.log_files, settings.work_dir);
    for (auto const& failure : listing.unreadable)
        events.error("Cannot read " + failure);
    if (listing.files.empty())
        throw com_error(E_FAIL, "No readable log file found; tried: " + join(settings.import.log_files, ", "));

    std::uint64_t total_bytes = 0;
    for (auto const& file : listing.files)
        total_bytes += file.size;
    // SIZE_MAX marks that no file has been announced yet, so the first callback names its file.
    std::size_t announced = SIZE_MAX;
    events.sub_percent(0);
    auto progress = [&](std::uint64_t bytes_read, std::size_t file) {
        if (file != announced && file < listing.files.size()) {
            events.sub_task(listing.files[file].path.string());
            announced = file;
        }
        // Percent of bytes over all files, capped at 100; e.g. 3 MB read of 8 MB gives 37. With no
        // bytes at all, it reports 100.
        int percent
            = total_bytes ? static_cast<int>(std::min<std::uint64_t>(bytes_read * 100 / total_bytes, 100)) : 100;
        events.sub_percent(percent);
    };
    // With history, the store and the logs' new lines answer; a store that cannot serve is
    // named in a warning and the logs are read in full, as without history.
    std::optional<scan_result> from_history;
    std::uint64_t history_files = 0;
    // Without a store path this branch is skipped, and scan_logs reads every file in full.
    if (auto store = history_store_path(settings.import, settings.work_dir)) {
        history_days_setting days = read_history_days();
        // A bad retention setting is reported as an error, and the run goes on with the days that
        // read_history_days returned.
        if (!days.error.empty())
            events.error(days.error);
        history_options options;
        options.retention = { days.days, local_today() };
        try {
            auto read = scan_with_history(
                *store, listing.files, settings.import.format, settings.filter, progress, counting, options);
            from_history = std::move(read.scan);
            history_files = read.log_files;
            extras.earlier_months = std::move(read.earlier_months);
            if (read.refused)
                events.warning(std::to_string(read.refused) + (read.refused == 1 ? " request lies" : " requests lie")
                    + " in months the history store " + store->string()
                    + " keeps only as totals; they are counted in no report.");
            if (read.range_before_detail) {
                char date[32];
                // detail_from is divided by 86400 to give the day number that civil_from_days
                // takes.
                civil_date from = civil_from_days(*read.detail_from / 86400);
                std::snprintf(date, sizeof date, "%04d-%02d-%02d", from.year, from.month, from.day);
                extras.notes.push_back("The history store " + store->string() + " keeps requests from " + date
                    + " on and only the totals of the months before; the report's range begins before, so its"
                      " figures but the Monthly history count only the requests kept.");
                events.warning(extras.notes.back());
            }
        } catch (const history_unusable& unusable) {
            events.warning(std::string(unusable.what()) + "; the logs are read in full.");
        }
    }
    scan_result result = from_history ? std::move(*from_history)
                                      : scan_logs(listing.files, settings.import.format, settings.filter, progress,
                                          scan_options { .counting = counting });
    events.sub_percent(100);

    std::uint64_t files_read = 0;
    // result.files is indexed like listing.files, with one outcome per listed file.
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        auto const& outcome = result.files[i];
        std::string path = listing.files[i].path.string();
        if (!outcome.error.empty())
            events.error("Cannot read " + outcome.error);
        if (!outcome.change.empty())
            events.warning(path + " changed while it was read: " + outcome.change);
        // A file with an error still counts as read when it gave lines before it failed.
        if (outcome.error.empty() || outcome.lines > 0)
            ++files_read;
        // A file with malformed lines gets that warning instead of the empty-log one.
        if (outcome.malformed)
            events.warning(path + ": " + std::to_string(outcome.malformed) + " malformed line"
                + (outcome.malformed == 1 ? "" : "s") + " skipped, the first at line "
                + std::to_string(outcome.first_bad_line));
        else if (outcome.error.empty() && outcome.lines == 0)
            events.warning(path + ": the log is empty");
    }
    // The listing may have found files that all failed to read; this second check catches that
    // case.
    if (files_read == 0)
        throw com_error(E_FAIL, "No readable log file found; tried: " + join(settings.import.log_files, ", "));
    // A history counts every log file it ever read, gone or not.
    summary.log_files = from_history.has_value() ? history_files : files_read;
    summary.malformed_lines = result.malformed;
    return result;
}

} // namespace

void run_parse(IProfile& profile, events_t& events)
{
    // Nothing has been created yet, so a throw here leaves nothing to clean up.
    run_settings settings = read_run_settings(profile);
    for (auto const& id : settings.type.unknown_ids)
        events.warning("The report type names the unknown section \"" + id + "\"; it is left out.");

    report_data_t data;
    data.type = settings.type.name;
    data.title = settings.type.title;
    data.profile = settings.profile_name;
    data.from = settings.from;
    data.to = settings.to;
    data.generated = local_now();

    // Every figure of people needs each agent's verdict while the lines are counted.
    audience_setup audience = load_audience(events);
    // counting borrows the classifier's pointer, so audience must outlive the scan.
    count_settings counting { audience.agents.get(), audience.visit_gap_seconds };
    debug_stage("reading");
    history_extras history;
    scan_result scan = read_logs(settings, counting, events, data.summary, history);
    // The notes are copied so that the report carries the same text the warnings gave.
    data.notes = history.notes;
    debug_stage("top lists");
    aggregates_t& totals = scan.totals;
    summary_t& summary = data.summary;
    count_summary(totals, summary);
    if (!totals.has_requests()) {
        // A scheduled report of nothing is worth a word: a log that stopped, or a range that
        // misses it.
        events.warning("No request lies in the report's time range; the report is empty.");
    }

    std::vector<const section_kind*> kinds;
    bool needs_agents = false;
    bool needs_countries = false;
    for (auto const& wanted : settings.type.sections) {
        kinds.push_back(find_section_kind(wanted.id));
        // A kind still unknown at this point ends the run, unlike the unknown_ids that were only
        // warned about.
        if (!kinds.back())
            throw com_error(E_INVALIDARG, "the report type names the unknown section \"" + wanted.id + "\"");
        needs_agents |= kinds.back()->needs_agents;
        needs_countries |= kinds.back()->needs_countries;
    }
    agent_families families;
    // The families and the country database are built only when some section needs them.
    if (needs_agents)
        families = people_families(totals);
    country_source countries;
    if (needs_countries)
        countries = load_countries(events);
    report_inputs inputs { totals, summary, families, settings.import.top_count, &countries, history.earlier_months };
    for (std::size_t i = 0; i < kinds.size(); ++i)
        data.sections.push_back(build_section(*kinds[i], settings.type.sections[i].title, inputs));
    // Checked only after every section is built, since countries is handed to the sections by
    // address.
    if (countries.damaged_lookups)
        events.warning("The country database is damaged: " + std::to_string(countries.damaged_lookups)
            + " client addresses could not be looked up and are counted as \"Unknown\".");

    // The sections hold every figure the rest of the run writes: the counts and the agent families
    // are let go before the charts are drawn, and the memory the workers' tables left free in the
    // allocator's per-thread pools is handed back, so that drawing does not add to the peak.
    const std::uint64_t requests = totals.requests;
    // Both counts are taken before scan is reset, because totals refers into scan.
    const std::uint64_t people_requests = totals.requests - totals.robot_requests;
    families = agent_families();
    scan = scan_result();
    // malloc_trim(0) asks the allocator to return its free memory to the system.
    malloc_trim(0);

    events.task("Drawing the charts", drawing_weight);
    events.sub_percent(0);
    // The folder is made only now, after all the failures that reading and counting can raise.
    run_folder_t folder;
    debug_stage("charts");
    // Chart progress feeds sub_percent, so the same throttling and the same cancel by a sink apply
    // while drawing.
    draw_charts(
        data.sections, requests, people_requests, folder.path, [&](int percent) { events.sub_percent(percent); });
    events.sub_percent(100);

    events.information("Read " + std::to_string(summary.requests) + " requests from "
        + std::to_string(summary.log_files) + " log file" + (summary.log_files == 1 ? "" : "s") + ": "
        + std::to_string(summary.visitors) + " visitors, " + std::to_string(summary.unique_hosts) + " hosts, "
        + std::to_string(summary.bytes) + " bytes, " + std::to_string(summary.malformed_lines)
        + " malformed lines skipped, " + std::to_string(summary.recovered_lines) + " cut-off lines recovered.");

    // The data file is the last thing the run does: after it no event can cancel the run.
    events.task("Writing the report data", writing_weight);
    events.sub_task(settings.report_path.string());
    events.sub_percent(100);
    debug_stage("data XML");
    // If this write throws, keep is never reached, and the folder and its pictures are removed.
    write_report_data(data, settings.report_path);
    folder.keep();
}

} // namespace logparser
