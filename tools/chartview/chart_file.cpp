/*
 * Turns a chart description's text into the chart control's messages. split_lines drops blank and
 * '#' lines and splits every other line into a keyword and a trimmed rest, keeping the line's
 * number in the file. numbers, parse_style and parse_color check that rest and throw
 * chart_file_error with that number. read_size looks only at size lines, while run walks the other
 * lines in file order, so a series line must come before its points. apply_chart walks the lines
 * twice: first with no chart and no box catcher, then against the window with a catcher that turns
 * a refused message into an error for that line.
 */
#include "chart_file.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "box_catcher.h"
#include "kvchart/kvchart.h"

namespace {

// number counts every line of the file, blank and '#' lines included, so an error names the line
// as an editor shows it.
struct line_t {
    int number;
    std::string keyword;
    std::string rest; // everything after the keyword, trimmed
};

// Strips spaces, tabs and carriage returns from both ends, so a file with CRLF endings reads the
// same as one without; an all-blank text gives an empty string.
std::string trim(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<line_t> split_lines(const std::string& text)
{
    std::vector<line_t> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        auto line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // The keyword ends at the first space or tab; when there is none, as in "size" alone, the
        // whole line is the keyword and rest is empty.
        auto space = line.find_first_of(" \t");
        lines.push_back({ number, line.substr(0, space), space == std::string::npos ? "" : trim(line.substr(space)) });
    }
    return lines;
}

// The values a number field of an instruction takes: what the message field it goes into holds.
struct field_range {
    long long min, max;
};
constexpr field_range int_field { INT32_MIN, INT32_MAX }, unsigned_field { 0, UINT32_MAX };

// One number per field; a number the field cannot hold is refused, never cut to fit.
std::vector<long long> numbers(const line_t& line, const std::vector<field_range>& fields)
{
    auto count = fields.size();
    std::istringstream in(line.rest);
    std::vector<long long> values;
    std::string word;
    // Every word must parse, but only the first count words are checked against their ranges;
    // extra words still end in the count error below, so "range 0 10 5 7" reports that range takes
    // 3 numbers.
    while (in >> word) {
        try {
            std::size_t used = 0;
            // Base 0 accepts 0x hex and leading-zero octal as well as decimal. used covers only
            // the parsed prefix, so "10x" stops at 2 and is refused. A word beyond long long makes
            // stoll throw, which is also reported as not a number.
            values.push_back(std::stoll(word, &used, 0));
            if (used != word.size())
                throw std::invalid_argument(word);
        } catch (const std::exception&) {
            throw chart_file_error(line.number, "not a number: " + word);
        }
        if (values.size() <= count) {
            auto range = fields[values.size() - 1];
            if (values.back() < range.min || values.back() > range.max)
                throw chart_file_error(line.number,
                    "out of range: " + word + " (" + std::to_string(range.min) + " to " + std::to_string(range.max)
                        + ")");
        }
    }
    // Too few numbers fail here as well: "range 0 10" gives 2 values for 3 fields.
    if (values.size() != count)
        throw chart_file_error(line.number, line.keyword + " takes " + std::to_string(count) + " numbers");
    return values;
}

std::uint32_t parse_style(const line_t& line)
{
    static const std::map<std::string, std::uint32_t> kinds { { "bar", CHS_BAR }, { "3d-bar", CHS_BAR_3D },
        { "stacked", CHS_STACKED_BAR }, { "3d-stacked", CHS_STACKED_BAR_3D }, { "pie", CHS_PIE },
        { "3d-pie", CHS_PIE_3D } };
    static const std::map<std::string, std::uint32_t> options { { "grid", CHS_GRID }, { "legend", CHS_LEGEND },
        { "legend-label", CHS_LEGEND_LABEL }, { "legend-value", CHS_LEGEND_VALUE },
        { "legend-percent", CHS_LEGEND_PERCENT }, { "callout-percent", CHS_CALLOUT_PERCENT },
        { "callout-label", CHS_CALLOUT_LABEL } };
    // A rest that starts with a digit and holds only hex digits and x is read as one raw style
    // number, such as 0x1101, and checked as unsigned 32-bit; anything else is read as words.
    bool numeric = !line.rest.empty() && std::isdigit(static_cast<unsigned char>(line.rest[0]))
        && line.rest.find_first_not_of("0123456789abcdefABCDEFx") == std::string::npos;
    if (numeric)
        return static_cast<std::uint32_t>(numbers(line, { unsigned_field })[0]);
    std::istringstream in(line.rest);
    std::string word;
    std::uint32_t style = CHS_BAR;
    // Words apply from left to right, starting from CHS_BAR. A kind word replaces only the bits
    // under CHS_KIND_MASK, so the last kind named wins; option words are ORed in. Any unknown word
    // ends the line with an error.
    while (in >> word) {
        if (auto kind = kinds.find(word); kind != kinds.end())
            style = (style & ~CHS_KIND_MASK) | kind->second;
        else if (auto option = options.find(word); option != options.end())
            style |= option->second;
        else
            throw chart_file_error(line.number, "unknown style word: " + word);
    }
    return style;
}

std::uint32_t parse_color(const line_t& line, const std::string& word)
{
    // The length test runs first, so word[0] is never read on an empty word. Six or eight hex
    // digits always fit the 32-bit result; for example, #3060C0 gives 0x3060C0.
    bool valid = word.size() == 7 || word.size() == 9;
    valid = valid && word[0] == '#' && word.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!valid)
        throw chart_file_error(line.number, "not a colour: " + word + " (use #RRGGBB or #AARRGGBB)");
    return static_cast<std::uint32_t>(std::stoul(word.substr(1), nullptr, 16));
}

template <class T> LRESULT send(HWND chart, UINT message, WPARAM wparam, T* lparam)
{
    return SendMessageA(chart, message, wparam, reinterpret_cast<LPARAM>(lparam));
}

} // namespace

// The whole file is read into text before any line is looked at. The size is taken at once so the
// caller can make the window at that size before apply_chart.
chart_description read_chart_file(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    chart_description description { content.str() };
    read_size(description);
    return description;
}

// Each size line is checked and assigned in turn, so when there are several size lines the last
// one sets the size; both sides must lie in 1 to 10000.
void read_size(chart_description& description)
{
    for (auto const& line : split_lines(description.text))
        if (line.keyword == "size") {
            auto size = numbers(line, { int_field, int_field });
            if (size[0] <= 0 || size[1] <= 0 || size[0] > 10000 || size[1] > 10000)
                throw chart_file_error(line.number, "size out of range");
            description.width = int(size[0]);
            description.height = int(size[1]);
        }
}

namespace {

// Sends the instructions to the chart; with no chart, only checks them. A message the chart
// refuses ends the run with the chart's own reason and the line's number.
void run(const chart_description& description, HWND chart, box_catcher_t* boxes)
{
    // The handle the chart gave the latest series; each point line goes to it until the next
    // series line.
    std::uint32_t series = 0;
    bool has_series = false;
    for (auto const& line : split_lines(description.text)) {
        auto const& k = line.keyword;
        if (k == "title") {
            send(chart, WM_SETTEXT, 0, line.rest.c_str());
        } else if (k == "value-caption" || k == "category-caption") {
            send(chart, CHM_SETCAPTION, k == "value-caption" ? 1 : 0, line.rest.c_str());
        } else if (k == "range") {
            auto r = numbers(line, { int_field, int_field, int_field });
            value_range range { int(r[0]), int(r[1]), int(r[2]) };
            send(chart, CHM_SETRANGE, 0, &range);
        } else if (k == "style") {
            // The style goes by value in lParam, with a wParam of all ones; the tests read back
            // exactly the bits the line names.
            SendMessageA(chart, CHM_SETSTYLE, 0xFFFFFFFF, static_cast<LPARAM>(parse_style(line)));
        } else if (k == "label-fonts") {
            auto sizes = numbers(line, { unsigned_field, int_field });
            SendMessageA(chart, CHM_SETLABELFONTS, WPARAM(sizes[0]), LPARAM(sizes[1]));
        } else if (k == "legend-font") {
            SendMessageA(chart, CHM_SETLEGENDFONT, WPARAM(numbers(line, { unsigned_field })[0]), 0);
        } else if (k == "label") {
            // The first two words are x and the colour. Everything after them, inner spaces kept
            // and ends trimmed, is the legend text, so "label 1 #80112233 Tuesday late" gets the
            // text "Tuesday late".
            std::istringstream in(line.rest);
            std::string x, color;
            in >> x >> color;
            std::string text;
            std::getline(in, text);
            text = trim(text);
            // x is checked on its own, as a line holding only that word, so the words of the text
            // are never counted as numbers.
            line_t x_only { line.number, k, x };
            x_label_info info { XLF_COLOR | XLF_TEXT, int(numbers(x_only, { int_field })[0]), parse_color(line, color),
                const_cast<char*>(text.c_str()), 0 };
            send(chart, CHM_SETXLABEL, 0, &info);
        } else if (k == "series") {
            series_add add { 0, 0, line.rest.c_str() };
            send(chart, CHM_ADDSERIES, 0, &add);
            // The chart fills in add.handle, so the handle is the chart's own, not a count kept
            // here.
            series = add.handle;
            has_series = true;
        } else if (k == "point") {
            if (!has_series)
                throw chart_file_error(line.number, "point before any series");
            auto p = numbers(line, { int_field, int_field });
            point_info point { series, int(p[0]), int(p[1]) };
            send(chart, CHM_ADDPOINT, 0, &point);
        } else if (k != "size") {
            throw chart_file_error(line.number, "unknown instruction: " + k);
        }
        // take clears the caught text, so a box is charged to the line whose message raised it.
        // The run stops at that line, and nothing after it is sent.
        if (boxes)
            if (auto refused = boxes->take(); !refused.empty())
                throw chart_file_error(line.number, refused);
    }
}

} // namespace

void apply_chart(const chart_description& description, HWND chart)
{
    run(description, nullptr, nullptr); // a bad line stops the file before anything is sent
    // The catcher exists only for the real pass and lives to the end of apply_chart. It takes the
    // chart's boxes instead of showing them, and its destructor puts back the hook it replaced.
    box_catcher_t boxes;
    run(description, chart, &boxes);
    // Asks the chart window to repaint once every instruction is in.
    InvalidateRect(chart, nullptr, TRUE);
}
