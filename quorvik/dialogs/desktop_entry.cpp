/*
 * Writes a freedesktop desktop entry that launches the program with a profile file. The Exec line
 * is built in two stages: each argument is quoted for Exec, then the whole line is escaped like
 * every other string value, so a backslash in a path ends up as four in the file. The entry is
 * saved through an atomic write.
 */
#include "dialogs/desktop_entry.h"

#include "common/atomic_file.h"

std::string quote_exec_argument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        // Inside Exec quotes these four characters need a preceding backslash: a\b becomes "a\\b".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A field code starts with '%'; a literal one is written twice.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

std::string escape_desktop_value(std::string_view value)
{
    std::string escaped;
    for (char c : value) {
        // Only backslash and the three control characters are escaped, so a value stays on one
        // line of the file.
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string desktop_entry_t::text() const
{
    // Both arguments are quoted separately, so spaces in either path do not split them.
    const std::string exec = quote_exec_argument(program.string()) + " " + quote_exec_argument(profile_file.string());
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name="
        + escape_desktop_value(name)
        + "\n"
          "Comment=Brimvale Analyzer report profile\n"
          "Exec="
        + escape_desktop_value(exec)
        + "\n"
          "Path="
        + escape_desktop_value(working_directory.string())
        + "\n"
          "Icon="
        + escape_desktop_value(icon)
        + "\n"
          "Terminal=false\n"
          "Categories=Office;\n";
}

void desktop_entry_t::save(const std::filesystem::path& file) const
{
    // An old shortcut stays whole until the new one is complete.
    write_file_atomically(file, text());
}
