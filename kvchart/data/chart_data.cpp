/*
 * Stores one chart's range, series, points and x labels, keeping the series in a list for drawing
 * order and in an unordered map from handle to list iterator for lookup. add_series and
 * remove_series change both together, and every handle lookup goes through find_series, which
 * throws on an unknown handle. set_value_range derives tick_count from the range, and
 * detect_quadrant sets quadrant from the signs of the points; the axes read that as their drawing
 * mode.
 */
#include "data/chart_data.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

void chart_data_t::set_value_range(int min, int max, int step)
{
    // A step of 0 or below, or an upside-down range, would leave no sensible tick count (or one
    // of four billion): refuse it and keep the range the chart had.
    if (step <= 0 || max < min)
        throw std::invalid_argument("not a valid value range");
    value_min = min;
    value_max = max;
    value_step = step;
    // Taken in 64 bits, the span of any int range fits in 32 unsigned bits: from the lowest to the
    // highest int it is 2^32 − 1.
    auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
    auto ticks = static_cast<std::int32_t>(span / static_cast<std::uint32_t>(step));
    // A ceiling division: 0 to 60 in steps of 10 gives 6 ticks, and 0 to 65 gives 6 and then 7, as
    // 60 falls short of 65.
    if (static_cast<std::uint32_t>(ticks) * static_cast<std::uint32_t>(step) < span)
        ++ticks;
    tick_count = static_cast<unsigned>(ticks);
}

std::uint32_t chart_data_t::add_series(const std::u16string& name)
{
    // Skips 0 and, once the counter wraps, handles still in use.
    while (next_handle == 0 || series_index.contains(next_handle))
        ++next_handle;
    auto series = std::make_shared<series_t>();
    series->handle = next_handle++;
    series->name = name;
    series_index.reserve(series_index.size() + 1); // so a failure leaves list and index as they were
    series_list.push_back(series);
    // List iterators stay valid while other series are added or removed, so the index needs no
    // update then.
    series_index.emplace(series->handle, std::prev(series_list.end()));
    return series->handle;
}

void chart_data_t::remove_series(std::uint32_t handle)
{
    auto found = series_index.find(handle);
    if (found == series_index.end())
        throw std::out_of_range("this series not present");
    // The stored iterator erases the list entry without a search.
    series_list.erase(found->second);
    series_index.erase(found);
}

series_t& chart_data_t::find_series(std::uint32_t handle) const
{
    auto found = series_index.find(handle);
    if (found == series_index.end())
        throw std::invalid_argument("not a valid series handle");
    return **found->second;
}

void chart_data_t::set_series_name(std::uint32_t handle, const std::u16string& name)
{
    find_series(handle).name = name;
}

void chart_data_t::add_point(std::uint32_t handle, std::int32_t x, std::int32_t value)
{
    auto& series = find_series(handle);
    series.points.emplace(x, value); // a second value for the same x is ignored
    max_point_count = std::max<unsigned>(max_point_count, static_cast<unsigned>(series.points.size()));
}

std::int32_t chart_data_t::point_of(const series_t& series, std::int32_t x)
{
    auto found = series.points.find(x);
    // An x without a point reads as 0.
    return found == series.points.end() ? 0 : found->second;
}

std::int32_t chart_data_t::get_point(std::uint32_t handle, std::int32_t x) const
{
    return point_of(find_series(handle), x);
}

unsigned chart_data_t::point_count(std::uint32_t handle) const
{
    return static_cast<unsigned>(find_series(handle).points.size());
}

void chart_data_t::set_x_label(
    std::int32_t x, bool set_color, std::uint32_t color, bool set_text, const std::u16string& text)
{
    // A copy of the stored record, or of the default one, so fields not set here keep their
    // earlier values.
    auto label = get_x_label(x);
    if (set_color)
        label.color = (color & 0xFF000000) == 0 ? color | alpha_mask : color;
    if (set_text)
        label.text = text;
    // Inserts the record for a new x or replaces the existing one.
    x_labels[x] = std::move(label);
}

const x_label_t& chart_data_t::get_x_label(std::int32_t x) const
{
    static const x_label_t default_label {};
    auto found = x_labels.find(x);
    return found == x_labels.end() ? default_label : found->second;
}

void chart_data_t::remove_x_label(std::int32_t x)
{
    if (x_labels.erase(x) == 0)
        throw std::out_of_range("not data at this x");
}

void chart_data_t::clear_data()
{
    // next_handle is left as it is, so handles given after clearing go on counting from where they
    // stood.
    series_list.clear();
    series_index.clear();
    max_point_count = 0;
    x_labels.clear();
}

std::int32_t chart_data_t::series_sum(const series_t& series)
{
    // Accumulated as a 32-bit value, wrapping as the original did.
    std::uint32_t sum = 0;
    // Example of the wrap: points of 2147483647 and 1 sum to −2147483648.
    for (auto const& [x, value] : series.points)
        sum += static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(sum);
}

void chart_data_t::detect_quadrant()
{
    // Both minimums start at 0, so only negative values change them; a chart without points gets
    // mode 1.
    std::int32_t min_x = 0, min_value = 0;
    for (auto const& series : series_list)
        for (auto const& [x, value] : series->points) {
            min_x = std::min(min_x, x);
            min_value = std::min(min_value, value);
        }
    bool negative_x = min_x < 0, negative_value = min_value < 0;
    // Negative x only gives 2, negative values only give 3, both give 4, and neither gives 1.
    quadrant = negative_x ? (negative_value ? 4 : 2) : (negative_value ? 3 : 1);
}
