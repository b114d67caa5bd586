// The debug output: where OutputDebugString writes on this platform.
#include "common/debug_stream.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/utf.h"

namespace {

std::mutex output_mutex;

// Opened per write so that a test or a user may point BRIMVALE_DEBUG elsewhere at any time.
void write_debug(const char* text)
{
    const char* target = std::getenv("BRIMVALE_DEBUG");
    if (!target || !*target)
        return;
    std::lock_guard lock(output_mutex);
    if (std::strcmp(target, "-") == 0) {
        std::fputs(text, stderr);
        std::fflush(stderr);
        return;
    }
    if (FILE* file = std::fopen(target, "a")) {
        std::fputs(text, file);
        std::fclose(file);
    }
}

} // namespace

bool debug_output_enabled() noexcept
{
    const char* target = std::getenv("BRIMVALE_DEBUG");
    return target && *target;
}

void debug_stage(const char* name) noexcept
{
    if (!debug_output_enabled())
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    std::snprintf(line, sizeof line, "stage:%s %lld.%09ld\n", name, static_cast<long long>(now.tv_sec), now.tv_nsec);
    write_debug(line);
}

extern "C" void OutputDebugStringA(const char* text)
{
    if (text)
        write_debug(text);
}

extern "C" void OutputDebugStringW(const char16_t* text)
{
    if (text)
        write_debug(to_utf8(std::u16string_view(text)).c_str());
}
