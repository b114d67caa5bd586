// A compiled regular expression of the agent database: PCRE2, matched against byte strings (agents
// are bytes as the log wrote them, not necessarily UTF-8). Its machine code is made by the JIT
// when it is first matched: most patterns of the database are never tried in a run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace logparser {

struct code_deleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct match_data_deleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct match_context_deleter {
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};
struct jit_stack_deleter {
    void operator()(pcre2_jit_stack* stack) const noexcept { pcre2_jit_stack_free(stack); }
};

enum class letter_case { sensitive, insensitive };

// What one match captured: group n's text, or nothing when the group took no part.
class pattern_match_t {
public:
    // Group 0 is the whole match.
    bool has_group(int group) const noexcept;
    std::string_view group(int group) const noexcept;

private:
    friend class pattern_matcher_t;
    std::string_view subject;
    const PCRE2_SIZE* ovector { nullptr };
    int pairs { 0 };
};

class pattern_t {
public:
    // Throws std::runtime_error "<reason> at offset <n>" when the pattern does not compile.
    static pattern_t compile(std::string_view pattern, letter_case mode);

    // The compiled pattern, with its machine code made on the first call. Not thread-safe.
    pcre2_code* code() const noexcept;

private:
    explicit pattern_t(pcre2_code* code)
        : compiled(code)
    {
    }
    std::unique_ptr<pcre2_code, code_deleter> compiled;
    mutable bool jit_done { false };
};

// Runs patterns against subjects; holds the match data and the JIT stack, so one matcher serves
// one thread at a time.
class pattern_matcher_t {
public:
    pattern_matcher_t();

    // The match of `regex` anywhere in `subject`, or false. A match that fails for a reason other
    // than "no match" (a resource limit) counts as no match.
    bool search(const pattern_t& regex, std::string_view subject, pattern_match_t& match);

private:
    std::unique_ptr<pcre2_match_data, match_data_deleter> data;
    std::unique_ptr<pcre2_match_context, match_context_deleter> context;
    std::unique_ptr<pcre2_jit_stack, jit_stack_deleter> stack;
};

} // namespace logparser
