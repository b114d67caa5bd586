// What a run takes from the profile: where the data goes, which logs, which time range and
// which sections, each read through the profile's interfaces as any client would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "options/import_settings.h"
#include "reading/log_scan.h"
#include "reportcfg/iprofiles.h"

namespace logparser {

struct wanted_section {
    std::string id;
    std::string title;
};

struct report_type {
    std::string name;
    std::string title;
    std::vector<wanted_section> sections;
    std::vector<std::string> unknown_ids; // named by the type but not known here, skipped
};

struct run_settings {
    std::string profile_name;
    std::filesystem::path report_path;
    std::filesystem::path work_dir;
    import_settings import;
    time_filter filter;
    std::string from; // ISO 8601 local time, empty for an open end
    std::string to;
    report_type type;
};

// Throws com_error with a description a user can act on: no report path, import options or a
// type text that cannot be read, a time range that is not valid.
run_settings read_run_settings(IProfile& profile);

// The ReportType document of the profile's type text; an empty text means every section of the
// Complete report type.
report_type parse_report_type(std::string_view type_text);

// "2015-05-17T10:05:03" for a local date-time.
std::string iso_local(DATE date);

} // namespace logparser
