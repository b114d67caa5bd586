// A registry store of a test's own: a temporary database named by BRIMVALE_REGISTRY, removed
// (and the previous setting restored) when the fixture ends. Component libraries given by name
// are found in the build's lib folder and registered through their DllRegisterServer. The
// user's data folder (XDG_DATA_HOME, where the parser keeps its history stores) is a temporary
// one too, so that a test neither leaves stores behind nor meets those of an earlier run.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

class temp_registry {
public:
    explicit temp_registry(std::initializer_list<const char*> libraries = {});
    ~temp_registry();
    temp_registry(const temp_registry&) = delete;
    temp_registry& operator=(const temp_registry&) = delete;

    const std::filesystem::path& path() const { return file; }
    // Calls DllRegisterServer of a library in the build's lib folder; fails the test on error.
    void register_library(const char* library);

private:
    std::filesystem::path folder;
    std::filesystem::path file;
    std::string previous;
    bool had_previous { false };
    std::string previous_data;
    bool had_previous_data { false };
};

// The build's lib folder and the source tree, as configured (BRIMVALE_BUILD_DIR and
// BRIMVALE_SOURCE_DIR override them).
std::filesystem::path build_library(const char* library);
std::filesystem::path source_path(const std::string& relative);
