/*
 * Derives the names of a report's files from its path and vets what pages refer to. with_extension
 * swaps the part from the last dot of the file name, and data_file_for uses it to keep the
 * parser's data off a finished page. checked_reference turns a page's relative link into a path or
 * throws, and url_path percent-encodes a path through glib. The functions share no state.
 */
#include "output/report_path.h"

#include <glib.h>

#include <memory>
#include <string>
#include <system_error>

std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension)
{
    // Only the file name is searched for a dot, so a dotted folder keeps its name:
    // "/r/out.d/report" gives "/r/out.d/report.html".
    std::string name = path.filename().string();
    // A leading dot belongs to the name (".hidden"), it begins no extension.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return path.parent_path() / (name + std::string(extension));
}

std::filesystem::path data_file_for(const std::filesystem::path& report_path)
{
    // "run.html" is unchanged by with_extension(".html"), so it gives "run.xml"; "run.log" changes
    // under both extensions and comes back as it is.
    for (std::string_view page : { ".html", ".txt" })
        if (with_extension(report_path, page) == report_path)
            return with_extension(report_path, ".xml");
    return report_path;
}

std::filesystem::path checked_reference(std::string_view reference)
{
    // refuse always throws, so each failed check below ends the function.
    auto refuse = [&](const char* why) {
        throw std::filesystem::filesystem_error(std::string("refused file reference: ") + why,
            std::filesystem::path(reference), std::make_error_code(std::errc::invalid_argument));
    };
    if (reference.empty())
        refuse("the name is empty");
    if (reference.find('\0') != std::string_view::npos)
        refuse("the name holds a NUL character");
    std::filesystem::path path(reference);
    // has_root_path also catches rooted names that are not absolute, such as "\x" or "C:x" on
    // Windows.
    if (path.is_absolute() || path.has_root_path())
        refuse("the name is absolute");
    // Only a whole ".." component is refused: "a..b" passes, and "a/../b" is refused even though
    // it stays inside.
    for (const auto& part : path)
        if (part == "..")
            refuse("the name leads out of its folder with \"..\"");
    // A trailing separator leaves an empty file name: "pics/" is refused.
    if (!path.has_filename())
        refuse("the name ends in a folder");
    return path;
}

std::string url_path(std::string_view path)
{
    // glib leaves the unreserved characters and the ones allowed here ("/") as they are and
    // escapes every other byte, UTF-8 or not, as %XX.
    const std::unique_ptr<char, decltype(&g_free)> escaped(
        g_uri_escape_bytes(reinterpret_cast<const guint8*>(path.data()), path.size(), "/"), &g_free);
    // The unique_ptr frees glib's buffer with g_free once the text is copied. Example: "my
    // pics/a#1.png" gives "my%20pics/a%231.png".
    return escaped.get();
}
