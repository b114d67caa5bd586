/*
 * Parses up to twenty non-blank lines with both a combined and a common parser and counts the
 * lines each takes as requests.
 */
#include "formats/format_detection.h"

#include "formats/ncsa_format.h"

namespace logparser {

log_format detect_format(std::string_view head)
{
    constexpr int lines_looked_at = 20;
    int lines = 0, combined = 0, common = 0;
    ncsa_parser_t combined_parser(true);
    ncsa_parser_t common_parser(false);
    log_line line;
    while (lines < lines_looked_at) {
        auto end = head.find('\n');
        if (end == std::string_view::npos)
            break;
        std::string_view text = head.substr(0, end);
        head.remove_prefix(end + 1);
        if (text.empty() || text == "\r")
            continue;
        // Only the first non-blank line decides W3C; a later "#" line merely counts as not a
        // request.
        if (lines == 0 && text[0] == '#')
            return log_format::w3c;
        ++lines;
        combined += is_request(combined_parser.parse(text, line));
        common += is_request(common_parser.parse(text, line));
    }
    // Combined wins a tie: 5 of 10 lines gives combined, while common needs a strict majority.
    // With no lines, both tests fail and combined is the answer.
    if (lines > 0 && combined * 2 >= lines)
        return log_format::combined;
    if (common * 2 > lines)
        return log_format::common;
    return log_format::combined;
}

} // namespace logparser
