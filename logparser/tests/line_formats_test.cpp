// Each format's line parser straight, a line at a time: what a line is (a request, a recovered
// request, a directive, malformed) and the fields it gives, for the lines real logs hold.
#include <gtest/gtest.h>

#include <string>

#include "formats/format_detection.h"
#include "formats/ncsa_format.h"
#include "formats/w3c_format.h"
#include "report/data_writer.h"

namespace logparser {

// Tests the log line parsers one line at a time: the NCSA parser for combined and common lines,
// the W3C parser driven by its Fields directive, and format detection from a log's first lines.
// Each table case pairs a line's text with the fit it must get and, for requests, the fields it
// must yield. A case runs through `check`, which compares the returned fit and then, only for
// request fits, every field of the filled `log_line`. `PrintTo` lets googletest print a `line_fit`
// by name when an assertion fails.
void PrintTo(line_fit fit, std::ostream* out)
{
    // The names are indexed by the enum's underlying value, so they must stay in the order of the
    // enumerators, and `fit` must be one of these four.
    constexpr const char* names[] = { "request", "recovered", "not_a_request", "malformed" };
    *out << names[static_cast<int>(fit)];
}

} // namespace logparser

namespace {

using namespace logparser;
using namespace std::literals;

// Each member defaults to malformed, empty or zero, so a case that only expects a failure can
// write `{ malformed }`. The tables fill these members by position, in this order: fit, host,
// path, status, bytes, referrer, agent, time.
struct expected_line {
    line_fit fit { line_fit::malformed };
    std::string_view host {}, path {};
    int status { 0 };
    std::uint64_t bytes { 0 };
    // The expected time is compared with `iso_time(line.time)`, so it carries the offset as
    // written in the log, not a time converted to UTC.
    std::string_view referrer {}, agent {}, time {}; // time as iso_time writes it
};

struct line_case {
    const char* what;
    std::string text;
    expected_line expected;
};

// A wrong fit makes the `ASSERT_EQ` return from `check` alone, so the calling loop still runs the
// remaining cases. The fields are compared only when `is_request` accepts the fit, so for
// directives and malformed lines whatever the parser left in `line` goes unchecked.
void check(line_fit fit, const log_line& line, const line_case& c)
{
    auto const& e = c.expected;
    ASSERT_EQ(fit, e.fit) << c.what;
    if (!is_request(fit))
        return;
    EXPECT_EQ(line.host, e.host) << c.what;
    EXPECT_EQ(line.path, e.path) << c.what;
    EXPECT_EQ(line.status, e.status) << c.what;
    EXPECT_EQ(line.bytes, e.bytes) << c.what;
    EXPECT_EQ(line.referrer, e.referrer) << c.what;
    EXPECT_EQ(line.agent, e.agent) << c.what;
    EXPECT_EQ(iso_time(line.time), e.time) << c.what;
}

// Short aliases that keep the case tables readable.
constexpr auto request = line_fit::request;
constexpr auto recovered = line_fit::recovered;
constexpr auto malformed = line_fit::malformed;

// The parser is built with `true` for combined lines and with `false` in the common-line test.
// Some cases show rules beyond the raw fields: the query is dropped from the path (`/a?x=1` gives
// `/a`), a `-` gives an empty string or zero bytes, and escaped quotes stay in the field as
// written. A line cut off inside the agent is still recovered, while one cut off earlier is
// malformed. 18446744073709551615 is the largest value a `std::uint64_t` holds, and one more is
// malformed.
TEST(ncsa_format, combined_lines)
{
    const line_case cases[] = {
        { "a whole line",
            R"(10.0.0.1 - - [17/May/2015:10:05:03 +0000] "GET /a?x=1 HTTP/1.1" 200 7697 "http://r/" "Mozilla/5.0")",
            { request, "10.0.0.1", "/a", 200, 7697, "http://r/", "Mozilla/5.0", "2015-05-17T10:05:03+00:00" } },
        { "dashes are empty", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 304 - "-" "-")",
            { request, "h", "/", 304, 0, "", "", "2015-05-17T10:05:03+00:00" } },
        { "CR LF line end", "h - - [17/May/2015:10:05:03 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"agent\"\r",
            { request, "h", "/", 200, 1, "", "agent", "2015-05-17T10:05:03+00:00" } },
        // Apache writes a quote in the request as \": the fake status and bytes after it are the
        // client's, the real ones follow the closing quote.
        { "escaped quotes in the request",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET /a\" 200 999999 \"b HTTP/1.1" 404 196 "-" "curl")",
            { request, "h", R"(/a\" 200 999999 \"b)", 404, 196, "", "curl", "2015-05-17T10:05:03+00:00" } },
        { "an escaped backslash before the closing quote",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET /a\\" 200 5 "-" "curl")",
            { request, "h", R"(/a\\)", 200, 5, "", "curl", "2015-05-17T10:05:03+00:00" } },
        { "an escaped quote in the agent",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "-" "say \"hi\"")",
            { request, "h", "/", 200, 5, "", R"(say \"hi\")", "2015-05-17T10:05:03+00:00" } },
        { "a raw quote in the request", R"(h - - [17/May/2015:10:05:03 +0000] "GET /a"b HTTP/1.1" 200 5 "-" "x")",
            { request, "h", "/a\"b", 200, 5, "", "x", "2015-05-17T10:05:03+00:00" } },
        { "NUL bytes in the request", "h - - [17/May/2015:10:05:03 +0000] \"GET /a\0b HTTP/1.1\" 200 5 \"-\" \"x\""s,
            { request, "h", "/a\0b"sv, 200, 5, "", "x", "2015-05-17T10:05:03+00:00" } },
        // The sample log's line 8899: the agent has no closing quote.
        { "cut off inside the agent",
            R"(46.118.127.106 - - [20/May/2015:12:05:17 +0000] "GET /configlib.py HTTP/1.1" 200 235 "-" "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
            { recovered, "46.118.127.106", "/configlib.py", 200, 235, "",
                "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html",
                "2015-05-20T12:05:17+00:00" } },
        { "cut off right after the agent's quote", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "-" ")",
            { recovered, "h", "/", 200, 5, "", "", "2015-05-17T10:05:03+00:00" } },
        { "cut off inside the referrer", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "http://cut)",
            { malformed } },
        { "no agent", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5)", { malformed } },
        { "cut off inside the request", R"(h - - [17/May/2015:10:05:03 +0000] "GET /)", { malformed } },
        { "the largest byte count",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 18446744073709551615 "-" "x")",
            { request, "h", "/", 200, 18446744073709551615u, "", "x", "2015-05-17T10:05:03+00:00" } },
        { "a byte count over 64 bits",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 18446744073709551616 "-" "x")", { malformed } },
        { "a byte count far over 64 bits",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 340282366920938463463374607431768211457 "-" "x")",
            { malformed } },
        { "a status of two digits", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 20 5 "-" "x")",
            { malformed } },
        { "letters for bytes", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5k "-" "x")", { malformed } },
        { "no host", R"( - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "-" "x")", { malformed } },
        { "binary junk", "\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xff"s, { malformed } },
        { "empty", "", { malformed } },
    };
    // Each case gets a new parser and a new `log_line`, so nothing left by one case can carry into
    // the next.
    for (auto const& c : cases) {
        ncsa_parser_t parser(true);
        log_line line;
        check(parser.parse(c.text, line), line, c);
    }
}

// In common mode a line ends after the byte count, but quoted referrer and agent fields that
// follow are still read when whole. A cut-off referrer is dropped, and the line stays a request
// rather than becoming malformed.
TEST(ncsa_format, common_lines_read_what_follows_when_it_is_there)
{
    const line_case cases[] = {
        { "a whole line", R"(10.0.0.2 - frank [17/May/2015:11:00:00 +0000] "GET /a.png HTTP/1.0" 200 2326)",
            { request, "10.0.0.2", "/a.png", 200, 2326, "", "", "2015-05-17T11:00:00+00:00" } },
        { "an escaped quote does not end the request",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET /a\" 200 999999 \"b HTTP/1.1" 404 196)",
            { request, "h", R"(/a\" 200 999999 \"b)", 404, 196, "", "", "2015-05-17T10:05:03+00:00" } },
        { "combined fields are read", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "http://r/" "x")",
            { request, "h", "/", 200, 5, "http://r/", "x", "2015-05-17T10:05:03+00:00" } },
        { "a cut-off referrer is left out", R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "http://cut)",
            { request, "h", "/", 200, 5, "", "", "2015-05-17T10:05:03+00:00" } },
        { "a byte count over 64 bits",
            R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 99999999999999999999)", { malformed } },
    };
    for (auto const& c : cases) {
        ncsa_parser_t parser(false);
        log_line line;
        check(parser.parse(c.text, line), line, c);
    }
}

// The date is checked against the calendar: 2016 and 2000 have 29 February, while 2015 and 1900 do
// not. Seconds go up to 60 and hours up to 23. The offset's minutes must be at most 59, and month
// names must match their case exactly.
TEST(ncsa_format, times_keep_the_written_day_hour_and_offset)
{
    const line_case cases[] = {
        { "leap day", R"(h - - [29/Feb/2016:23:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { request, "h", "/", 200, 1, "", "x", "2016-02-29T23:00:00+00:00" } },
        { "no leap day in 2015", R"(h - - [29/Feb/2015:23:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { malformed } },
        { "leap day of a 400th year", R"(h - - [29/Feb/2000:00:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { request, "h", "/", 200, 1, "", "x", "2000-02-29T00:00:00+00:00" } },
        { "no leap day in 1900", R"(h - - [29/Feb/1900:00:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { malformed } },
        { "leap second", R"(h - - [31/Dec/2016:23:59:60 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { request, "h", "/", 200, 1, "", "x", "2016-12-31T23:59:60+00:00" } },
        { "second 61", R"(h - - [31/Dec/2016:23:59:61 +0000] "GET / HTTP/1.1" 200 1 "-" "x")", { malformed } },
        { "hour 24", R"(h - - [31/Dec/2016:24:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")", { malformed } },
        { "west of UTC", R"(h - - [17/May/2015:05:00:00 -0700] "GET / HTTP/1.1" 200 1 "-" "x")",
            { request, "h", "/", 200, 1, "", "x", "2015-05-17T05:00:00-07:00" } },
        { "half an hour east", R"(h - - [17/May/2015:05:00:00 +0530] "GET / HTTP/1.1" 200 1 "-" "x")",
            { request, "h", "/", 200, 1, "", "x", "2015-05-17T05:00:00+05:30" } },
        { "offset minutes over 59", R"(h - - [17/May/2015:05:00:00 +0560] "GET / HTTP/1.1" 200 1 "-" "x")",
            { malformed } },
        { "month in lower case", R"(h - - [17/may/2015:05:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "x")",
            { malformed } },
    };
    // Every case in this test uses combined mode.
    for (auto const& c : cases) {
        ncsa_parser_t parser(true);
        log_line line;
        check(parser.parse(c.text, line), line, c);
    }
    // The leap second counts on its own day, in its own hour: at 23:59:59, not at midnight after.
    ncsa_parser_t parser(true);
    // These two lines differ only in their seconds, 60 against 59.
    log_line leap, before;
    ASSERT_EQ(parser.parse(R"(h - - [31/Dec/2016:23:59:60 +0000] "GET / HTTP/1.1" 200 1 "-" "x")", leap), request);
    ASSERT_EQ(parser.parse(R"(h - - [31/Dec/2016:23:59:59 +0000] "GET / HTTP/1.1" 200 1 "-" "x")", before), request);
    // Second 60 maps to the same `local_seconds` as 23:59:59, so the leap second is counted before
    // midnight rather than rolling into the next day.
    EXPECT_EQ(leap.time.local_seconds, before.time.local_seconds);
}

// The Fields directive sets the meaning of each column, so in this layout the referrer column
// comes after the agent. In the agent, `+` is decoded to a space, as the first case shows, and a
// `-` gives an empty value. A line whose column count differs from the directive's is malformed,
// and a line starting with `#` is a directive, not a request.
TEST(w3c_format, fields_decide_the_columns)
{
    const char* fields
        = "#Fields: date time c-ip cs-method cs-uri-stem cs-uri-query sc-status sc-bytes cs(User-Agent) cs(Referer)";
    const line_case cases[] = {
        { "a whole line", "2015-05-18 08:15:00 10.0.0.4 GET /default.htm - 200 512 Mozilla/5.0+(Windows+NT+10.0) -",
            { request, "10.0.0.4", "/default.htm", 200, 512, "", "Mozilla/5.0 (Windows NT 10.0)",
                "2015-05-18T08:15:00+00:00" } },
        { "CR LF line end", "2015-05-18 08:15:00 10.0.0.4 GET / - 404 0 curl http://r/\r",
            { request, "10.0.0.4", "/", 404, 0, "http://r/", "curl", "2015-05-18T08:15:00+00:00" } },
        { "leap second", "2016-12-31 23:59:60 10.0.0.4 GET / - 200 1 curl -",
            { request, "10.0.0.4", "/", 200, 1, "", "curl", "2016-12-31T23:59:60+00:00" } },
        { "leap day", "2016-02-29 00:00:00 10.0.0.4 GET / - 200 1 curl -",
            { request, "10.0.0.4", "/", 200, 1, "", "curl", "2016-02-29T00:00:00+00:00" } },
        { "no leap day", "2015-02-29 00:00:00 10.0.0.4 GET / - 200 1 curl -", { malformed } },
        { "a byte count over 64 bits", "2015-05-18 08:15:00 10.0.0.4 GET / - 200 18446744073709551616 curl -",
            { malformed } },
        { "a column short", "2015-05-18 08:15:00 10.0.0.4 GET / - 200 512 curl", { malformed } },
        { "a column over", "2015-05-18 08:15:00 10.0.0.4 GET / - 200 512 curl - extra", { malformed } },
        { "a comment", "#Remark: rotated", { line_fit::not_a_request } },
    };
    for (auto const& c : cases) {
        w3c_parser_t parser;
        log_line line;
        // Each new parser must first read the directive, which is itself a line that is not a
        // request, before it can read any data line.
        ASSERT_EQ(parser.parse(fields, line), line_fit::not_a_request);
        check(parser.parse(c.text, line), line, c);
    }
}

// The parser keeps the most recent Fields directive between calls, and that directive decides how
// every later line is read.
TEST(w3c_format, lines_need_a_fields_directive_within_the_column_limit)
{
    w3c_parser_t parser;
    log_line line;
    // With no directive read yet there is no column layout, so even a well-formed data line is
    // malformed.
    EXPECT_EQ(parser.parse("2015-05-18 10:15:00 10.0.0.6 500", line), malformed) << "before any Fields directive";
    ASSERT_EQ(parser.parse("#Fields: date time c-ip sc-status", line), line_fit::not_a_request);
    EXPECT_EQ(parser.parse("2015-05-18 10:15:00 10.0.0.6 500", line), request);

    // 64 columns are read; a 65th makes the directive unusable, and the lines after it malformed.
    std::string names = "#Fields: date time sc-status", values = "2015-05-18 10:15:00 200";
    // Three named columns plus the 61 added here (numbers 3 to 63) make 64 columns, the most a
    // directive may have.
    for (int i = 3; i < 64; ++i) {
        names += " x-" + std::to_string(i);
        values += " v";
    }
    ASSERT_EQ(parser.parse(names, line), line_fit::not_a_request);
    EXPECT_EQ(parser.parse(values, line), request) << "64 columns";
    // With the 64-column layout still in force, a line with 65 values has one value more than
    // there are columns.
    EXPECT_EQ(parser.parse(values + " v", line), malformed) << "a value more than the columns";
    // A 65th column makes this directive unusable, and it also replaces the usable 64-column
    // layout, so afterwards no line fits.
    ASSERT_EQ(parser.parse(names + " x-64", line), line_fit::not_a_request);
    EXPECT_EQ(parser.parse(values + " v", line), malformed) << "65 columns";

    // A directive without date, time or status leaves no columns.
    ASSERT_EQ(parser.parse("#Fields: c-ip cs-uri-stem", line), line_fit::not_a_request);
    // Without date, time and status columns the directive leaves no columns, so this line cannot
    // fit.
    EXPECT_EQ(parser.parse("10.0.0.6 /", line), malformed);
}

// Detection looks at the first lines of a log. A `#` directive on the first line means W3C. Lines
// that parse as whole common lines mean common. Anything else, including plain junk, a combined
// line followed by junk, or a combined line with its agent cut off, falls back to combined.
TEST(format_detection, decides_from_the_first_lines)
{
    struct detection_case {
        const char* what;
        std::string head;
        log_format expected;
    };
    const std::string combined = R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 1 "-" "x")";
    const std::string common = R"(h - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 1)";
    const detection_case cases[] = {
        { "combined", combined + "\n" + combined + "\n", log_format::combined },
        { "common", common + "\n" + common + "\n", log_format::common },
        { "a directive first", "#Version: 1.0\n" + combined + "\n", log_format::w3c },
        { "junk", "junk\njunk\n", log_format::combined },
        { "half combined", combined + "\njunk\n", log_format::combined },
        { "a cut-off agent is still combined", combined.substr(0, combined.size() - 1) + "\n", log_format::combined },
    };
    for (auto const& c : cases)
        EXPECT_EQ(detect_format(c.head), c.expected) << c.what;
}

} // namespace
