// Names of the files that belong to a report, derived from its report path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The path with the file name's part from its last dot on (if any) replaced by `extension`
// (".txt", ".html", ".files"). A dot that begins the name begins no extension: ".hidden" gives
// ".hidden.html".
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// Where the log parser writes the report data for a report path: beside the report, as
// <report>.xml, when the path names a finished report (<report>.html or <report>.txt, as after an
// earlier run), so that the data never takes the place of a report; else the path itself.
std::filesystem::path data_file_for(const std::filesystem::path& report_path);

// A reference from a report page to a picture or style sheet, as a relative path. Refused with
// a filesystem error (invalid argument) when it is empty, absolute, holds a NUL, or has a ".."
// component: such a name would read, move or replace a file outside the folders a report uses.
std::filesystem::path checked_reference(std::string_view reference);

// A file path as the path of a URL that a page refers to it by: every byte but the letters,
// digits, "-", ".", "_", "~" and "/" percent-encoded, so that "#", "?", "%" and blanks stay
// part of the name. The result holds no character that XML or an attribute value template of a
// stylesheet would read as markup ("&", "<", quotes, braces).
std::string url_path(std::string_view path);
