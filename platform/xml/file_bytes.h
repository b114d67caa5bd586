// Reads a whole file into memory, so the XML service parses files only through its own safe
// in-memory path.
#pragma once

#include <string>

namespace xml::detail {

struct file_bytes_t {
    std::string bytes;
    int error { 0 }; // errno of the failed open or read; 0 on success
};

file_bytes_t read_file_bytes(const std::string& path);

} // namespace xml::detail
