/*
 * Converts import_settings to and from the ImportOptions XML element, checking each value as it is
 * read, and builds the fallback settings from the registry. read_import_settings starts from the
 * defaults and overwrites only what the element gives. It throws com_error E_INVALIDARG at the
 * first bad value, so later attributes and children are not looked at. write_import_settings does
 * the reverse and leaves out the fields that narrow nothing. import_bounds turns the period and
 * the From and To text into instants through report_period's parser and intersect.
 */
#include "options/import_settings.h"

#include <charconv>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "platform/xml/document.h"

namespace logparser {

namespace {

std::string attribute(const xml::element_t& element, std::u16string_view name)
{
    // An absent attribute and an empty one both come back as an empty string.
    auto value = element.get_attribute(name);
    return value ? to_utf8(*value) : std::string();
}

std::string trim(std::string_view text)
{
    // Empty or all-blank text gives an empty string; otherwise the span from the first to the last
    // non-blank character is kept, e.g. " 25 " gives "25".
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

log_format parse_format_name(std::string_view name)
{
    if (auto format = find_format(name))
        return *format;
    throw com_error(E_INVALIDARG, "unknown log format: " + std::string(name));
}

import_settings read_import_settings(const xml::element_t& element)
{
    import_settings settings;
    if (auto format = element.get_attribute(u"Format"); format && !format->empty())
        settings.format = parse_format_name(to_utf8(*format));
    // An empty TopCount counts as absent and keeps the default of 20.
    if (auto top = element.get_attribute(u"TopCount"); top && !top->empty()) {
        std::string text = trim(to_utf8(*top));
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The checks split the errors in two. A run of pure digits that overflows int or exceeds
        // max_top_count, such as "20000" or "99999999999", gets the limit message. Text from_chars
        // cannot fully read, or a value below 1, such as "-5", "12a", "0" or an all-blank value,
        // gets the generic message.
        bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (digits && (error == std::errc::result_out_of_range || value > max_top_count))
            throw com_error(
                E_INVALIDARG, "the top count " + text + " is above the limit of " + std::to_string(max_top_count));
        if (error != std::errc() || end != text.data() + text.size() || value < 1)
            throw com_error(E_INVALIDARG, "not a valid top count: " + text);
        settings.top_count = value;
    }
    // A missing Period reads as the empty name, which parse_period_name maps to none.
    settings.period = parse_period_name(trim(attribute(element, u"Period")));
    settings.from = trim(attribute(element, u"From"));
    settings.to = trim(attribute(element, u"To"));
    // The period is left at none and now is 0, so only the fixed From and To are compared. A
    // malformed From or To throws from parse_iso_instant here, before History and the LogFile
    // children are read.
    const instant_bounds fixed = import_bounds({ .from = settings.from, .to = settings.to }, 0);
    if (fixed.start_ms && fixed.end_ms && *fixed.start_ms > *fixed.end_ms)
        throw com_error(E_INVALIDARG, "the From " + settings.from + " lies after the To " + settings.to);
    // The name becomes a file name in the history folder: it may not lead out of it.
    settings.history = trim(attribute(element, u"History"));
    // The two-character string_view makes the NUL byte part of the searched set instead of ending
    // it, so both "/" and NUL are refused.
    if (settings.history == "." || settings.history == ".."
        || settings.history.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        throw com_error(E_INVALIDARG, "not a valid history name: " + settings.history);
    // Children with other tags are skipped; the patterns keep document order, and duplicates are
    // kept as given.
    for (auto const& child : element.child_elements()) {
        if (child.tag_name() != u"LogFile")
            continue;
        std::string path = attribute(child, u"Path");
        if (path.empty())
            throw com_error(E_INVALIDARG, "a LogFile element names no path");
        settings.log_files.push_back(path);
    }
    return settings;
}

void write_import_settings(xml::element_t& element, const import_settings& settings)
{
    // Format and TopCount are always written, defaults included.
    element.set_attribute(u"Format", to_utf16(format_name(settings.format)));
    element.set_attribute(u"TopCount", to_utf16(std::to_string(settings.top_count)));
    // Only what narrows is written, so options that narrow nothing keep their old form.
    if (settings.period != report_period::none)
        element.set_attribute(u"Period", to_utf16(period_name(settings.period)));
    if (!settings.from.empty())
        element.set_attribute(u"From", to_utf16(settings.from));
    if (!settings.to.empty())
        element.set_attribute(u"To", to_utf16(settings.to));
    if (!settings.history.empty())
        element.set_attribute(u"History", to_utf16(settings.history));
    // Each pattern becomes one LogFile child, appended in order.
    for (auto const& path : settings.log_files) {
        auto child = element.owner_document().create_element(u"LogFile");
        child.set_attribute(u"Path", to_utf16(path));
        element.append_child(child);
    }
}

// Example: with period yesterday and a From that lies inside yesterday, the start is that From and
// the end is yesterday's end.
instant_bounds import_bounds(const import_settings& settings, std::time_t now)
{
    instant_bounds fixed;
    if (!settings.from.empty())
        fixed.start_ms = parse_iso_instant(settings.from);
    if (!settings.to.empty())
        fixed.end_ms = parse_iso_instant(settings.to);
    return intersect(period_bounds(settings.period, now), fixed);
}

import_settings registry_import_settings()
{
    import_settings settings;
    std::optional<std::string> files;
    std::optional<std::string> format;
    // Without the key both values stay absent, so the default patterns and the auto_detect format
    // apply.
    if (auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser")) {
        files = key->find_string("LogFiles");
        format = key->find_string("LogFormat");
    }
    if (files) {
        std::string_view rest = *files;
        // Splits on newlines and trims each line, which also drops a trailing carriage return;
        // blank lines are skipped. For example, "a.log\r\n\nb.log" gives a.log and b.log.
        while (!rest.empty()) {
            auto end = rest.find('\n');
            std::string line = trim(rest.substr(0, end));
            if (!line.empty())
                settings.log_files.push_back(line);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    // Only an absent LogFiles value, or one with no non-blank line, falls back to these patterns.
    if (settings.log_files.empty())
        settings.log_files = { "/var/log/apache2/access.log*", "/var/log/nginx/access.log*" };
    if (format && !trim(*format).empty())
        settings.format = parse_format_name(trim(*format));
    return settings;
}

} // namespace logparser
