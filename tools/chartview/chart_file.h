// The chart description file of the viewer: one instruction per line, sent to a chart window
// as the control's messages. Blank lines and lines starting with '#' are skipped.
//
//   title Visits per weekday        window text
//   value-caption Visits            caption of the value axis
//   category-caption Site           caption of the category axis
//   range 0 60 10                   minimum, maximum, step
//   style bar grid legend           kind (bar, 3d-bar, stacked, 3d-stacked, pie, 3d-pie) and options
//                                   (grid, legend, legend-label, legend-value, legend-percent,
//                                   callout-percent, callout-label), or one number such as 0x1101;
//                                   the style becomes exactly what the line names
//   label-fonts 9 9                 category and value label sizes in points
//   legend-font 9                   legend size in points
//   label 0 #3060C0 Mon             x, colour (#RRGGBB or #AARRGGBB), legend text
//   series www                      a new series; the points below belong to it
//   point 0 42                      x, value
//   size 640 400                    the window's first size
#pragma once

#include <stdexcept>
#include <string>

#include "platform/window.h"

struct chart_file_error : std::runtime_error {
    chart_file_error(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what)
        , line(line)
    {
    }
    int line;
};

struct chart_description {
    std::string text; // the file's content
    int width { 640 };
    int height { 400 };
};

// Reads a description file; throws std::runtime_error when it cannot be read.
chart_description read_chart_file(const std::string& path);
// Reads the size line only (the window is made at that size), then sends every instruction to
// the chart window. Throws chart_file_error naming the first bad line (nothing is sent when the
// file itself is wrong) or the first line the chart refused, with the chart's reason (shown in
// no box); nothing after it is sent.
void read_size(chart_description& description);
void apply_chart(const chart_description& description, HWND chart);
