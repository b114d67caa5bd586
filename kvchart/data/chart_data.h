// Everything one chart shows.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "data/series.h"
#include "data/x_label.h"

// Only the window's message handlers write it; graphs and axes read it while drawing.
// tick_count always matches value_min, value_max and value_step; max_point_count only grows
// until clear_data; the handles in series_list are distinct and nonzero, and series_index holds
// exactly the series of series_list by handle.
class chart_data_t {
public:
    chart_data_t() = default;
    // The index refers into this object's own list.
    chart_data_t(const chart_data_t&) = delete;
    chart_data_t& operator=(const chart_data_t&) = delete;

    void set_value_range(int min, int max, int step);
    std::uint32_t add_series(const std::u16string& name);
    void remove_series(std::uint32_t handle);
    series_t& find_series(std::uint32_t handle) const;
    void set_series_name(std::uint32_t handle, const std::u16string& name);
    void add_point(std::uint32_t handle, std::int32_t x, std::int32_t value);
    std::int32_t get_point(std::uint32_t handle, std::int32_t x) const;
    unsigned point_count(std::uint32_t handle) const;
    void set_x_label(std::int32_t x, bool set_color, std::uint32_t color, bool set_text, const std::u16string& text);
    // The stored record of x, or the default record; a reference, since the bars and slices
    // ask for the colour of every x of every series, and copying a long text each time would
    // cost more than the drawing. Valid until the labels change.
    const x_label_t& get_x_label(std::int32_t x) const;
    void remove_x_label(std::int32_t x);
    void clear_data();
    static std::int32_t series_sum(const series_t& series);
    static std::int32_t point_of(const series_t& series, std::int32_t x);
    void detect_quadrant();

    std::u16string title;
    float title_font_size { 18.0f }; // points
    int quadrant { 1 }; // 1..4: sign mode of the data, see detect_quadrant
    std::u16string value_caption;
    std::u16string category_caption;
    float pie_name_font_size { 9.0f };
    float caption_font_size { 9.0f };
    int value_step { 10 };
    float value_label_font_size { 9.0f };
    float category_label_font_size { 9.0f };
    unsigned tick_count { 10 };
    int value_min { 0 };
    int value_max { 100 };
    bool show_legend { false };
    float legend_font_size { 9.0f };
    bool show_grid { false };
    std::list<std::shared_ptr<series_t>> series_list;
    unsigned max_point_count { 0 };
    std::map<std::int32_t, x_label_t> x_labels;
    // ORed into x-label colours given without alpha.
    std::uint32_t alpha_mask { 0xFF000000 };

private:
    std::uint32_t next_handle { 1 };
    // Finds a series by handle without walking the list: charts with thousands of series are
    // filled one message at a time.
    std::unordered_map<std::uint32_t, std::list<std::shared_ptr<series_t>>::iterator> series_index;
};
