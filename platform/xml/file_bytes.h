// Reads a whole file into memory, so the XML service parses files only through its own safe
// in-memory path.
#pragma once

#include <cstddef>
#include <string>

namespace xml::detail {

struct file_bytes_t {
    std::string bytes;
    int error { 0 }; // errno of the failed open or read; 0 on success and for a refused file
    std::string failure; // why the file could not be read, in words; empty on success
};

// Reads a regular file of at most `max_bytes`. Anything else is refused at once, without
// waiting and without reading: a folder, a FIFO (which would wait for a writer for ever), a
// device such as /dev/zero (which never ends), a socket; so is a larger file.
file_bytes_t read_file_bytes(const std::string& path, std::size_t max_bytes);

// The same, but only a file that lies inside `folder` (an absolute path with every link
// resolved; its subfolders count as inside). Where the file lies is read from the opened
// descriptor, after every link on the way was followed, so a link swapped in between a check
// and the open cannot lead elsewhere.
file_bytes_t read_file_bytes_inside(const std::string& path, const std::string& folder, std::size_t max_bytes);

// Whether an absolute path with every link resolved lies inside such a folder.
bool lies_inside(const std::string& resolved_path, const std::string& folder);

} // namespace xml::detail
