// A profile's shortcut as a freedesktop desktop entry: it starts the program on the profile
// file, in the location folder, with the program's icon.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct desktop_entry_t {
    std::string name; // the entry's display name
    std::filesystem::path program; // what Exec starts
    std::filesystem::path profile_file; // the one argument, always quoted
    std::filesystem::path working_directory;
    std::string icon; // an icon name of the icon theme, or a file

    // The entry's text. Every value is escaped so that no text, whatever it holds, can end its
    // field or add a line: Exec arguments are quoted by the desktop entry quoting rules
    // ('"', '`', '$' and '\' escaped inside the quotes, '%' doubled), then every string value
    // has '\', line breaks and tabs escaped.
    std::string text() const;
    // Writes the entry atomically, replacing an existing file. Raises std::system_error naming
    // the file when it cannot be written.
    void save(const std::filesystem::path& file) const;
};

// One Exec argument in double quotes, with the characters desktop entries reserve inside
// quotes escaped.
std::string quote_exec_argument(std::string_view argument);
// A string value with '\', line feed, carriage return and tab escaped.
std::string escape_desktop_value(std::string_view value);
