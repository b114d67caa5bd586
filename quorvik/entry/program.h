// The report program from its start to its exit code: one report, either from the profile
// file named by the first plain argument or from the New Report dialog.
#pragma once

#include <filesystem>
#include <span>

// Exit codes: 0 after a report was made or the New Report dialog was cancelled, 1 after an
// error, which has been shown in the "Error" box (on standard error in an unattended run).
constexpr int exit_report_made = 0;
constexpr int exit_error = 1;

// Registers an installed program for the user when needed, builds the template catalogue,
// reads the arguments (without the program's own path) and makes the one report, with the
// process's front end (front_end.h). Runs inside the object runtime's apartment.
int run_program(const std::filesystem::path& program_file, std::span<char* const> arguments);

// run_program inside an apartment of the object runtime of its own, then the runtime's end; a
// stop that came while the run ended decides the exit code.
int run_in_apartment(const std::filesystem::path& program_file, std::span<char* const> arguments);
