/*
 * Names the column types for the data, checks that a cell's alternative suits its column, and
 * finds a section's columns by name.
 */
#include "report/report_data.h"

#include <stdexcept>

namespace logparser {

std::string_view column_type_name(column_type type) noexcept
{
    // text falls through to the return after the switch, which also answers for any value outside
    // the enum.
    switch (type) {
    case column_type::integer:
        return "integer";
    case column_type::percent:
        return "percent";
    case column_type::time:
        return "time";
    case column_type::bytes:
        return "bytes";
    case column_type::text:
        break;
    }
    return "text";
}

bool cell_fits(const cell_t& cell, column_type type) noexcept
{
    // An empty cell stands in any column: a time nobody logged, a count nobody could make.
    if (std::holds_alternative<std::monostate>(cell))
        return true;
    switch (type) {
    case column_type::text:
        return std::holds_alternative<std::string>(cell);
    case column_type::integer:
    case column_type::bytes:
        // Counts and byte counts are both held as std::uint64_t, so either column type takes the
        // same alternative.
        return std::holds_alternative<std::uint64_t>(cell);
    case column_type::percent:
        return std::holds_alternative<double>(cell);
    case column_type::time:
        return std::holds_alternative<log_time>(cell);
    }
    return false;
}

std::size_t section_t::column_index(std::string_view name) const
{
    // A linear search that returns the first column of that name; a name given twice is found only
    // at its first place.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return i;
    throw std::logic_error("the section " + id + " has no column " + std::string(name));
}

} // namespace logparser
