/*
 * Turns the typed report model into one UTF-8 XML document and writes it to disk. report_xml
 * builds the whole text in memory: the summary's figures as attributes, each note, then each
 * section through write_section, with every text passed through append_xml_text, which escapes
 * markup and replaces bytes XML cannot carry. write_report_data checks the finished text's size
 * before anything reaches the disk, then hands it to write_file_atomically and turns its failures
 * into com_error.
 */
#include "report/data_writer.h"

#include <cassert>
#include <cstdio>
#include <system_error>

#include "common/atomic_file.h"
#include "formats/civil_time.h"
#include "platform/com_error.h"

namespace logparser {

namespace {

// Written in place of each byte that begins no valid sequence and of each control character XML
// 1.0 cannot carry.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `p`, or 0.
std::size_t utf8_length(const unsigned char* p, std::size_t left) noexcept
{
    unsigned char c = p[0];
    // Leads below 0xC2 are continuation bytes or the overlong two-byte leads 0xC0 and 0xC1; leads
    // from 0xF5 up would lie beyond U+10FFFF. For example, 0xC3 gives 2 and 0xE2 gives 3.
    std::size_t length = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    // A sequence cut off at the end of the text is invalid too, so the caller replaces only its
    // lead byte and goes on from the next byte.
    if (length == 0 || length > left)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    if (length == 3) {
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] >= 0xA0)
            return 0; // surrogates
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; // U+FFFE and U+FFFF are no XML characters
    }
    // 0xF0 with a second byte below 0x90 is overlong; 0xF4 with 0x90 or more is beyond U+10FFFF.
    if (length == 4 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)))
        return 0;
    return length;
}

void attribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_text(out, value);
    out += '"';
}

void attribute(std::string& out, std::string_view name, std::uint64_t value)
{
    attribute(out, name, std::to_string(value));
}

void write_section(std::string& out, const section_t& section)
{
    out += "  <Section";
    attribute(out, "Id", section.id);
    attribute(out, "Title", section.title);
    out += ">\n    <Table";
    // Only top lists have `items`, so only they get Total and Items.
    if (!section.items.empty()) {
        attribute(out, "Total", section.total_rows);
        attribute(out, "Items", section.items);
    }
    out += ">\n";
    for (auto const& column : section.columns) {
        out += "      <Column";
        attribute(out, "Name", column.name);
        attribute(out, "Type", column_type_name(column.type));
        out += "/>\n";
    }
    for (auto const& row : section.rows) {
        out += "      <Row>";
        // Cells are matched to columns by position, so a short row would shift every later cell
        // under the wrong column.
        assert(row.size() == section.columns.size()); // each builder fills every column
        for (std::size_t i = 0; i < row.size(); ++i) {
            assert(cell_fits(row[i], section.columns[i].type));
            out += "<Cell>";
            append_xml_text(out, cell_text(row[i]));
            out += "</Cell>";
        }
        out += "</Row>\n";
    }
    out += "    </Table>\n";
    for (auto const& chart : section.charts) {
        out += "    <Chart";
        attribute(out, "File", chart.file);
        attribute(out, "Title", chart.title);
        attribute(out, "Width", static_cast<std::uint64_t>(chart.width_px));
        attribute(out, "Height", static_cast<std::uint64_t>(chart.height_px));
        out += "/>\n";
    }
    out += "  </Section>\n";
}

} // namespace

std::string iso_time(const log_time& time)
{
    std::int64_t seconds = time.local_seconds;
    // Floor division, so a time before the epoch falls on the day before: -1 seconds gives day -1
    // and of_day 86399, that is 23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t of_day = seconds - days * 86400;
    civil_date date = civil_from_days(days);
    // The sign is printed apart, so -90 minutes becomes "-01:30".
    int offset = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year, date.month, date.day,
        static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
        static_cast<int>(of_day % 60) + (time.leap_second ? 1 : 0), time.offset_minutes < 0 ? '-' : '+', offset / 60,
        offset % 60);
    return text;
}

std::string decimal_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string cell_text(const cell_t& cell)
{
    struct writer {
        // An empty cell writes no text, whatever its column's type.
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::uint64_t number) const { return std::to_string(number); }
        std::string operator()(double percent) const
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", percent);
            return text;
        }
        std::string operator()(const log_time& time) const { return iso_time(time); }
    };
    return std::visit(writer {}, cell);
}

void append_xml_text(std::string& out, std::string_view text)
{
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        unsigned char c = p[i];
        // ASCII is handled byte by byte; any byte of 0x80 or more starts a multi-byte check below.
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Tab, newline and carriage return are written as character references because an XML
            // parser turns them, written literally inside an attribute value, into spaces.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += replacement; // control characters cannot stand in XML 1.0
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t length = utf8_length(p + i, size - i);
        // Only the bad lead byte is replaced; the bytes after it are checked again as new starts,
        // so one broken sequence may give several replacements.
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // A valid sequence is copied unchanged, and the loop moves past all of it.
        out.append(text.data() + i, length);
        i += length;
    }
}

std::string report_xml(const report_data_t& data)
{
    // Attributes follow a fixed order; the summary's times go through cell_text, so a run with no
    // requests gives empty FirstRequest and LastRequest.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ReportData";
    attribute(out, "Type", data.type);
    attribute(out, "Title", data.title);
    attribute(out, "Profile", data.profile);
    attribute(out, "From", data.from);
    attribute(out, "To", data.to);
    attribute(out, "Generated", data.generated);
    out += ">\n  <Summary";
    auto const& s = data.summary;
    attribute(out, "Requests", s.requests);
    attribute(out, "Visitors", s.visitors);
    attribute(out, "UniqueHosts", s.unique_hosts);
    attribute(out, "Bytes", s.bytes);
    attribute(out, "FailedRequests", s.failed_requests);
    attribute(out, "RobotRequests", s.robot_requests);
    attribute(out, "Visits", s.visits);
    attribute(out, "PagesPerVisit", decimal_text(s.pages_per_visit));
    attribute(out, "MalformedLines", s.malformed_lines);
    attribute(out, "RecoveredLines", s.recovered_lines);
    attribute(out, "LogFiles", s.log_files);
    attribute(out, "FirstRequest", cell_text(s.first_request));
    attribute(out, "LastRequest", cell_text(s.last_request));
    out += "/>\n";
    for (auto const& note : data.notes) {
        out += "  <Note>";
        append_xml_text(out, note);
        out += "</Note>\n";
    }
    for (auto const& section : data.sections)
        write_section(out, section);
    out += "</ReportData>\n";
    return out;
}

void write_report_data(const report_data_t& data, const std::filesystem::path& path, std::size_t max_bytes)
{
    std::string text = report_xml(data);
    // The size is checked before anything is written, so a document too large leaves the old file
    // in place. For example, 3,670,016 bytes prints as "3.5 MiB".
    if (text.size() > max_bytes) {
        auto mebibytes = [](std::size_t bytes) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
            return std::string(text);
        };
        throw com_error(E_FAIL,
            "cannot write the report data " + path.string() + ": it would be " + mebibytes(text.size())
                + ", more than the " + mebibytes(max_bytes)
                + " a report can be made from; a smaller TopCount makes it smaller");
    }
    // Failures of the file system come as std::system_error and are turned into com_error E_FAIL
    // with the file's name and the reason.
    try {
        write_file_atomically(path, text);
    } catch (const std::system_error& error) {
        throw com_error(E_FAIL, "cannot write the report data " + path.string() + ": " + error.code().message());
    }
}

} // namespace logparser
