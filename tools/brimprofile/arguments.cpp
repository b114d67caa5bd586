/*
 * Turns brimprofile's command-line tokens into an arguments_t: the first token picks the command,
 * the second is the profile file, and the rest are option and value pairs that fill
 * profile_settings. A value may follow its option as the next token or after "=". Each option may
 * be given only once, except --logs, which adds a pattern each time. Small helpers check formats,
 * top counts and range names, and throw usage_error with the accepted values listed. range_kind
 * and range_name convert between range kinds and their command-line names through one table, and
 * usage holds the help text that main passes to the program helpers.
 */
#include "arguments.h"

#include <charconv>
#include <map>
#include <utility>

namespace {

// Indexed by the time range kind (trCustom is 0 and has no name here: a custom range needs a
// start and an end that only a running client can give it).
constexpr const char* range_names[] = { "", "all", "hour-before", "day-before", "week-before", "month-before",
    "last-hour", "last-day", "last-week", "last-month" };

// The match is exact and case-sensitive, so "HTML" or "Text" falls through to the usage_error.
report_format parse_format(const std::string& value)
{
    if (value == "tabbed")
        return report_format::tabbed;
    if (value == "html")
        return report_format::html;
    if (value == "text")
        return report_format::text;
    throw usage_error("unknown format '" + value + "' (tabbed, html or text)");
}

// from_chars takes no leading plus sign or blanks, and an empty string sets an error. The end
// check refuses trailing text: "12x" parses 12 but end stops at 'x'. A value too large for int
// sets an error, and count < 1 refuses "0" and "-5", which from_chars itself accepts.
int parse_top_count(const std::string& value)
{
    int count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1)
        throw usage_error("not a valid top count '" + value + "' (a whole number, 1 or more)");
    return count;
}

// "a,b,,c" as its non-empty items.
std::vector<std::string> split_list(const std::string& value)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    // The condition uses <= so that text after the last comma is still looked at. For "a,b,,c" the
    // items are a, b, an empty one that is dropped, and c. For "a," the empty tail is dropped. For
    // "" the only item is empty, so the result is an empty vector.
    while (start <= value.size()) {
        const auto comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
            items.push_back(std::move(item));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// A second value for the same option is refused rather than overwriting the first. The message
// names the option as matched, without any "=value" part.
template <class T> void set_once(std::optional<T>& target, T value, const std::string& option)
{
    if (target)
        throw usage_error("option " + option + " given twice");
    target = std::move(value);
}

} // namespace

// The search starts at 1 so that the empty name at index 0 never matches, even for an empty value
// such as "--range=".
std::optional<int> range_kind(const std::string& name)
{
    for (int kind = 1; kind < static_cast<int>(std::size(range_names)); ++kind)
        if (name == range_names[kind])
            return kind;
    return std::nullopt;
}

// Kinds outside the table, including 0 and negatives, print as their number: kind 0 gives "0".
std::string range_name(int kind)
{
    if (kind >= 1 && kind < static_cast<int>(std::size(range_names)))
        return range_names[kind];
    return std::to_string(kind);
}

arguments_t arguments_t::parse(const std::vector<std::string>& tokens)
{
    // Every setting stays unset (nullopt) unless an option names it, which is what lets "set"
    // change only what is given.
    arguments_t arguments;
    if (tokens.empty())
        throw usage_error("no command given");
    const std::string& command = tokens[0];
    if (command == "new")
        arguments.command = profile_command::make;
    else if (command == "set")
        arguments.command = profile_command::change;
    else if (command == "show")
        arguments.command = profile_command::show;
    else
        throw usage_error("unknown command '" + command + "'");
    // A second token that starts with "--" is reported as a missing file rather than taken as a
    // file of that name.
    if (tokens.size() < 2 || tokens[1].starts_with("--"))
        throw usage_error("no profile file given");
    arguments.file = tokens[1];

    profile_settings& settings = arguments.settings;
    for (std::size_t index = 2; index < tokens.size(); ++index) {
        std::string option = tokens[index];
        std::optional<std::string> inline_value;
        // Only a token starting with "--" is split, and only at its first '='. "--range=last-week"
        // gives option "--range" and value "last-week", and "--from=a=b" gives value "a=b".
        // "--period=" gives an empty value, which removes the period later.
        if (auto equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
            inline_value = option.substr(equals + 1);
            option.erase(equals);
        }
        // This check comes after the split, so the message names the option without its inline
        // value.
        if (arguments.command == profile_command::show)
            throw usage_error("show takes no options, but was given " + option);
        // --force takes no value. "--force=x" has an inline value, so it skips this branch, takes
        // "x" as its value, matches no option below and ends as "unknown option --force".
        if (option == "--force" && !inline_value) {
            if (arguments.command != profile_command::make)
                throw usage_error("--force belongs to new");
            arguments.replace = true;
            continue;
        }
        std::string value;
        if (inline_value)
            value = *inline_value;
        else if (index + 1 < tokens.size())
            value = tokens[++index];
        else if (option.starts_with("--"))
            throw usage_error("option " + option + " needs a value");
        else
            throw usage_error("unexpected argument '" + option + "'");

        if (option == "--name")
            set_once(settings.name, value, option);
        else if (option == "--description")
            set_once(settings.description, value, option);
        else if (option == "--logs") {
            // Every --logs adds one pattern in the order given, so a line with three of them keeps
            // all three.
            if (!settings.logs)
                settings.logs.emplace();
            settings.logs->push_back(value);
        } else if (option == "--log-format") {
            // The log format is only checked against the four names here and is stored as text,
            // becoming the Format attribute of the import options.
            if (value != "auto" && value != "common" && value != "combined" && value != "w3c")
                throw usage_error("unknown log format '" + value + "' (auto, common, combined or w3c)");
            set_once(settings.log_format, value, option);
        } else if (option == "--top-count")
            set_once(settings.top_count, parse_top_count(value), option);
        else if (option == "--range") {
            // The range name becomes its kind number here, so settings.range holds an index of
            // range_names from 1 up.
            auto kind = range_kind(value);
            if (!kind)
                throw usage_error("unknown range '" + value
                    + "' (all, hour-before, day-before, week-before, month-before, last-hour, last-day, last-week or "
                      "last-month)");
            set_once(settings.range, *kind, option);
        } else if (option == "--period")
            set_once(settings.period, value, option);
        else if (option == "--from")
            set_once(settings.from, value, option);
        else if (option == "--to")
            set_once(settings.to, value, option);
        else if (option == "--history")
            set_once(settings.history, value, option);
        else if (option == "--format")
            set_once(settings.format, parse_format(value), option);
        else if (option == "--report")
            set_once(settings.report, value, option);
        else if (option == "--sections")
            set_once(settings.sections, value == "all" ? std::vector<std::string>() : split_list(value), option);
        else if (option == "--template")
            set_once(settings.template_folder, value, option);
        else if (option == "--work-dir")
            set_once(settings.work_dir, value, option);
        else
            throw usage_error("unknown option " + option);
    }
    return arguments;
}

// The help text is in three parts: the program name used in messages, the synopsis, and the
// description with one line per option.
const program::usage_t usage {
    "brimprofile",
    "usage: brimprofile new PROFILE_FILE [OPTION VALUE]... [--force]\n"
    "       brimprofile set PROFILE_FILE [OPTION VALUE]...\n"
    "       brimprofile show PROFILE_FILE\n",
    "Makes a report profile file (new), changes the first profile of one (set), or shows what it\n"
    "holds (show), as the New Report dialog would but without a display. quorvik PROFILE_FILE then\n"
    "makes the report, from a shell, cron or a systemd timer.\n"
    "\n"
    "  --name NAME           the report's name (new: the file's name without .quorvik)\n"
    "  --logs PATTERN        a log file or glob pattern; give it once per log (set: replaces them)\n"
    "  --log-format FORMAT   auto, common, combined or w3c (new: auto)\n"
    "  --top-count N         rows of each top list, 1 to 10000 (new: 20)\n"
    "  --range KIND          the profile's time range: all, hour-before, day-before, week-before,\n"
    "                        month-before, last-hour, last-day, last-week, last-month (new: all)\n"
    "  --period PERIOD       narrow it to yesterday, previous-week or previous-month (\"\" removes it)\n"
    "  --from DATE-TIME      narrow it to start there, ISO 8601 with offset, such as\n"
    "                        2024-06-01T00:00:00+02:00 (\"\" removes it)\n"
    "  --to DATE-TIME        narrow it to end there, the same way\n"
    "  --history NAME        keep what the logs held in the history store NAME, so that reports\n"
    "                        reach beyond the logs still on disk (\"\" removes it)\n"
    "  --format FORMAT       tabbed, html or text (new: tabbed)\n"
    "  --report FILE         where the report goes (FILE.html or FILE.txt is made beside it)\n"
    "  --sections IDS        the sections, comma-separated, in order, or \"all\" (new: all)\n"
    "  --template FOLDER     the template folder (new: the installed templates)\n"
    "  --work-dir FOLDER     where relative log patterns are found (new: none)\n"
    "  --description TEXT    the profile's description\n"
    "  --force               new: replace an existing profile file\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "A value may also follow its option after \"=\" (--range=last-week). Relative files and\n"
    "folders are made absolute. The configuration component and the log parser must be registered\n"
    "(an installed brimprofile registers them, as quorvik does).\n"
    "Exit status: 0 success, 1 failure, 2 a command line that cannot be used.\n",
};
