#include "entry/program.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "catalogue/template_catalogue.h"
#include "common/debug_stream.h"
#include "common/run_files.h"
#include "entry/command_line_reader.h"
#include "entry/installation.h"
#include "platform/com.h"
#include "platform/window.h"
#include "run/front_end.h"
#include "run/report_runs.h"

int run_program(const std::filesystem::path& program_file, std::span<char* const> arguments)
{
    try {
        if (auto installation = find_installation(program_file))
            register_installation(*installation);
        template_catalogue_t catalogue;
        command_line_reader_t reader(arguments);
        std::string token;
        for (;;) {
            switch (reader.next(token)) {
            case command_line_reader_t::plain:
                // Only the first plain token counts; the rest are never read.
                run_profile_file(catalogue, std::filesystem::path(token));
                return exit_report_made;
            case command_line_reader_t::end:
                front_end().run_new_report(catalogue);
                return exit_report_made;
            case command_line_reader_t::option:
            case command_line_reader_t::value:
                // The program defines no options; they are accepted and ignored.
                break;
            }
        }
    } catch (const std::exception& error) {
        // A stop removes the run's files, which may fail the run; the stop says how it ends.
        run_files::wait_for_stop();
        // The catalogue and everything the run made are gone before the box shows.
        MessageBoxA(nullptr, error.what(), "Error", MB_OK | MB_ICONERROR);
        return exit_error;
    }
}

int run_in_apartment(const std::filesystem::path& program_file, std::span<char* const> arguments)
{
    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("quorvik: the object runtime cannot start\n", stderr);
        return exit_error;
    }
    const int result = run_program(program_file, arguments);
    debug_stage("shut-down");
    CoUninitialize();
    run_files::wait_for_stop();
    return result;
}
