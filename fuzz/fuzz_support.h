// What the fuzz targets share: a private scratch folder, a registry store of their own with the
// components and the type library registered, and message boxes answered without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace fuzz {

// Makes the scratch folder (removed at exit) and the registry store inside it, registers the
// component libraries of the build and names the repository's root/ as the product's root
// directory. Ends the process with a message when any of it fails.
void set_up(std::initializer_list<const char*> libraries = {});

const std::filesystem::path& scratch();
// Writes the bytes to a file in the scratch folder and returns its path.
std::filesystem::path write_input(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string read_file(const std::filesystem::path& path);

// Stops the run with the message: a property every input must keep was broken.
[[noreturn]] void fail(const std::string& message);

} // namespace fuzz
