// The program's string table: the labels of the time range kinds.
#include "resources/string_table.h"

#include <utility>

#include "resources/resource_ids.h"

namespace {

// The order does not matter, because load_string scans every pair. The ids overlap other
// resources' ids (106 is also ID_VIEW_LARGE_ICONS), so they mean something only here.
constexpr std::pair<int, std::string_view> strings[] = {
    { IDS_ALL, "All" },
    { IDS_HOUR_BEFORE, "An Hour before to now" },
    { IDS_DAY_BEFORE, "A Day before to now" },
    { IDS_WEEK_BEFORE, "A Week before to now" },
    { IDS_MONTH_BEFORE, "A Month before to now" },
    { IDS_LAST_HOUR, "Last Hour" },
    { IDS_LAST_DAY, "Last Day" },
    { IDS_LAST_WEEK, "Last Week" },
    { IDS_LAST_MONTH, "Last Month" },
    { IDS_CUSTOM, "Custom" },
};

} // namespace

std::string_view load_string(int id)
{
    for (const auto& [key, text] : strings)
        if (key == id)
            return text;
    // An unknown id such as 116 gives an empty view, which a caller cannot tell from an empty
    // string.
    return {};
}
