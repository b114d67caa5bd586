// The two ways the program makes one report, and the tail they share: generate the data with
// the log parser, write the report, offer to open it.
#pragma once

#include <filesystem>

#include "catalogue/template_catalogue.h"
#include "reportcfg/iprofiles.h"

// Makes the report of the first profile of a profile file (a profiles file of its own, loaded
// into the catalogue's collection), then writes the file back with what the run changed. Other
// profiles of the file are written back unchanged. The path's bytes are used as they are, valid
// UTF-8 or not. Errors: "not a report profile file: PATH" (with the load's code) for a file
// that cannot hold XML at all, such as a log; otherwise the load error of the file; E_FAIL "not
// a valid Brimvale Analyzer profile file" when it holds no profile; any error of the run, after
// which the file is not rewritten.
void run_profile_file(template_catalogue_t& catalogue, const std::filesystem::path& path);

// Generates the report data, writes the report and offers to open it.
void run_report(IProfile* profile);
