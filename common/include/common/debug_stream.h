// Debug output streams: text collects in a 160-character buffer and goes to the debug output
// when a line ends or the buffer is full. The debug output is the file named by
// BRIMVALE_DEBUG ("-" for standard error), or nowhere when it is unset.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "common/export.h"

extern "C" {
PLATFORM_API void OutputDebugStringA(const char* text);
PLATFORM_API void OutputDebugStringW(const char16_t* text);
}

// Whether debug output goes anywhere now, so a writer can skip composing text nobody reads.
PLATFORM_API bool debug_output_enabled() noexcept;

// Marks the start of a stage of a run on the debug output as "stage:NAME SECONDS", the seconds
// on the system's monotonic clock (the same in every process), so that a benchmark can tell
// where a whole run's time goes. Nothing when debug output is off.
PLATFORM_API void debug_stage(const char* name) noexcept;

template <class Char>
class debug_streambuf final : public std::basic_streambuf<Char> {
public:
    static constexpr std::size_t capacity = 160;
    ~debug_streambuf() override { flush_buffer(); }

protected:
    using int_type = typename std::basic_streambuf<Char>::int_type;
    using traits = typename std::basic_streambuf<Char>::traits_type;

    // No put area: every character arrives here, so a line end is seen at once.
    int_type overflow(int_type c) override
    {
        if (traits::eq_int_type(c, traits::eof()))
            return traits::not_eof(c);
        Char ch = traits::to_char_type(c);
        buffer.push_back(ch);
        if (ch == Char('\n') || buffer.size() == capacity)
            flush_buffer();
        return c;
    }
    int sync() override
    {
        flush_buffer();
        return 0;
    }

private:
    void flush_buffer()
    {
        if (buffer.empty())
            return;
        if constexpr (sizeof(Char) == 1)
            OutputDebugStringA(buffer.c_str());
        else
            OutputDebugStringW(buffer.c_str());
        buffer.clear();
    }

    std::basic_string<Char> buffer;
};

// A line end written through these streams flushes, as the writers rely on.
template <class Char>
class debug_ostream final : public std::basic_ostream<Char> {
public:
    debug_ostream() : std::basic_ostream<Char>(&buffer) { }

private:
    debug_streambuf<Char> buffer;
};

using debug_stream_t = debug_ostream<char>;
using wdebug_stream_t = debug_ostream<char16_t>;
