/*
 * Packs a log time's local calendar date into one integer.
 */
#include "formats/log_line.h"

#include "formats/civil_time.h"

namespace logparser {

int log_time::date_key() const noexcept
{
    // Floors toward minus infinity: -1 second gives day -1, not 0.
    std::int64_t days = local_seconds >= 0 ? local_seconds / 86400 : (local_seconds - 86399) / 86400;
    civil_date date = civil_from_days(days);
    return date.year * 10000 + date.month * 100 + date.day;
}

} // namespace logparser
