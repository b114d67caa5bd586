// The log parser's reading of a log file in each format (detected, common, combined, W3C):
// the line reader, the format detection and each format's line parser, counted into the report's
// aggregates. Inputs that start like gzip are read through the decompressor as well.
#include <string>

#include "fuzz_support.h"
#include "reading/log_scan.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace logparser;
    auto path = fuzz::write_input("access.log", data, size);
    log_source source = open_log_source(path);
    std::vector<log_source> sources { source };
    sources[0].compressed = false;
    if (source.compressed)
        sources.push_back(source);
    // One format per input, picked by its length, so that mutations reach every format while
    // each input costs one scan (a scan starts a worker thread).
    constexpr log_format formats[]
        = { log_format::auto_detect, log_format::common, log_format::combined, log_format::w3c };
    auto result = scan_logs(
        sources, formats[size % 4], time_filter {}, [](std::uint64_t, std::size_t) {}, scan_options { .workers = 1 });
    std::uint64_t lines = 0, malformed = 0;
    for (auto const& file : result.files) {
        lines += file.lines;
        malformed += file.malformed;
        if (file.format == log_format::auto_detect)
            fuzz::fail("a file was read without a format");
    }
    if (malformed > lines || result.totals.requests + malformed > lines)
        fuzz::fail("more requests and malformed lines than lines were counted");
    if (result.files.size() != sources.size())
        fuzz::fail("an outcome is missing for a file");
    return 0;
}
