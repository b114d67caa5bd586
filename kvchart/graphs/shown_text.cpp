#include "graphs/shown_text.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the line that starts at `from` ends: at a line end, or at the end of the text.
std::size_t line_end(std::u16string_view text, std::size_t from)
{
    // One comparison for nearly every character: all four line ends lie below U+2030.
    auto is_line_end
        = [](char16_t c) { return c < u'\u2030' && (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'); };
    return std::size_t(std::find_if(text.begin() + from, text.end(), is_line_end) - text.begin());
}

bool is_high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

std::u16string shown_text(std::u16string_view text, double size_px, int extent_px)
{
    // Font sizes are at least one point, drawings at least one pixel; a size that is none keeps
    // the text as it is rather than dividing by it.
    if (!(size_px > 0))
        return std::u16string(text);
    double extent = std::max(extent_px, 1);
    auto per_line = static_cast<std::size_t>(std::ceil(extent * 32 / size_px));
    auto most_lines = static_cast<std::size_t>(std::ceil(extent * 2 / size_px));
    if (text.size() <= std::min(per_line, most_lines))
        return std::u16string(text);

    std::u16string shown;
    std::size_t lines = 0, start = 0;
    for (;;) {
        std::size_t end = line_end(text, start);
        auto line = text.substr(start, end - start);
        std::size_t kept = std::min(line.size(), per_line);
        if (kept < line.size() && kept > 0 && is_high_surrogate(line[kept - 1]))
            --kept;
        shown.append(line.substr(0, kept));
        if (end == text.size() || ++lines == most_lines)
            return shown;
        std::size_t next = end + 1;
        if (text[end] == u'\r' && next < text.size() && text[next] == u'\n')
            ++next;
        shown.append(text.substr(end, next - end));
        start = next;
    }
}
