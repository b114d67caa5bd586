// Runs a program of the build as a separate process, each argument one token, and collects what
// it wrote to standard output and standard error (through files in `scratch`).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct run_result {
    int exit_code { -1 };
    std::string out;
    std::string err;
};

run_result run_program(
    const std::filesystem::path& program, std::vector<std::string> arguments, const std::filesystem::path& scratch);

// The folder the running test program was built into, where the tools are built too.
std::filesystem::path test_program_folder();
