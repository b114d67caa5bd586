// The names of a report's files, derived from its report path.
#include "output/report_path.h"

#include <gtest/gtest.h>

namespace {

TEST(report_path, extension_is_replaced_from_the_last_dot_that_begins_none_of_the_name)
{
    struct extension_case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    const extension_case cases[] = {
        { "/r/Weekly.xml", ".html", "/r/Weekly.html" },
        { "/r/Weekly", ".txt", "/r/Weekly.txt" },
        { "/r/a.b.c", ".files", "/r/a.b.files" },
        { "/r.d/Weekly", ".html", "/r.d/Weekly.html" }, // a dot in a folder name is no extension
        { "/r/.hidden", ".html", "/r/.hidden.html" }, // a leading dot belongs to the name
        { "/r/.hidden", ".files", "/r/.hidden.files" },
        { "/r/.hidden.xml", ".html", "/r/.hidden.html" },
        { "Weekly.html", ".files", "Weekly.files" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_extension(c.path, c.extension), std::filesystem::path(c.expected)) << c.path;
}

// The parser's data never takes the place of a finished report.
TEST(report_path, data_goes_beside_a_report_the_path_names)
{
    struct data_case {
        const char* report;
        const char* data;
    };
    const data_case cases[] = {
        { "/r/Weekly.html", "/r/Weekly.xml" }, { "/r/Weekly.txt", "/r/Weekly.xml" },
        { "/r/.hidden.html", "/r/.hidden.xml" }, { "/r/Weekly.xml", "/r/Weekly.xml" }, { "/r/Weekly", "/r/Weekly" },
        { "/r/Weekly.dat", "/r/Weekly.dat" },
        { "/r/Weekly.HTML", "/r/Weekly.HTML" }, // not a name the program gives a report
        { "/r/.html", "/r/.html" }, // a hidden file named "html", not a page
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_file_for(c.report), std::filesystem::path(c.data)) << c.report;
}

} // namespace

// Only letters, digits, "-", ".", "_", "~" and "/" stay; every other byte, a part of a UTF-8
// character or not, becomes %XX in upper-case hexadecimal.
TEST(report_path, url_paths_escape_every_byte_but_the_unreserved_and_slash)
{
    struct url_case {
        std::string_view path;
        std::string_view expected;
    };
    constexpr url_case cases[] = {
        { "/reports/Week-1_a.b~c/AZaz09", "/reports/Week-1_a.b~c/AZaz09" },
        { "/R/Week #1? 100%.files/a.png", "/R/Week%20%231%3F%20100%25.files/a.png" },
        { "&<>\"'{}+=;:@", "%26%3C%3E%22%27%7B%7D%2B%3D%3B%3A%40" },
        { "caf\xC3\xA9", "caf%C3%A9" },
        { "bad\xFF\x80", "bad%FF%80" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_path(c.path), c.expected) << c.path;
}
