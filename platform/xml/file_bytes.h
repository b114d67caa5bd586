// Reads a whole file into memory, so the XML service parses files only through its own safe
// in-memory path.
#pragma once

#include <string>
#include <string_view>

namespace xml::detail {

struct file_bytes_t {
    std::string bytes;
    int error { 0 }; // errno of the failed open or read; 0 on success
};

file_bytes_t read_file_bytes(const std::string& path);

} // namespace xml::detail

namespace xml::detail {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a failure part way
// leaves the old file whole. On failure calls `fail` with the path and the errno value; `fail`
// does not return.
using write_failure_t = void (*)(const std::string& path, int error);
void write_file_atomically(const std::string& path, std::string_view bytes, write_failure_t fail);

} // namespace xml::detail
