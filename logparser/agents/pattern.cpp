#include "agents/pattern.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace logparser {

namespace {

// The most groups any pattern of the database uses is far below this.
constexpr std::uint32_t group_pairs = 32;

std::string error_text(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

} // namespace

bool pattern_match_t::has_group(int group) const noexcept
{
    return group >= 0 && group < pairs && ovector[2 * group] != PCRE2_UNSET;
}

std::string_view pattern_match_t::group(int group) const noexcept
{
    if (!has_group(group))
        return {};
    return subject.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
}

pattern_t pattern_t::compile(std::string_view pattern, letter_case mode)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    // Byte mode on purpose: agents may hold any bytes, and the database's patterns are ASCII
    // apart from a few literal names in their replacements.
    std::uint32_t options = mode == letter_case::insensitive ? PCRE2_CASELESS : 0;
    pcre2_code* compiled
        = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset, nullptr);
    if (!compiled)
        throw std::runtime_error(error_text(code) + " at offset " + std::to_string(offset));
    return pattern_t(compiled);
}

pcre2_code* pattern_t::code() const noexcept
{
    if (!jit_done) {
        // Without the JIT (a system that forbids executable memory) the interpreter matches.
        pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
        jit_done = true;
    }
    return compiled.get();
}

pattern_matcher_t::pattern_matcher_t()
    : data(pcre2_match_data_create(group_pairs, nullptr))
    , context(pcre2_match_context_create(nullptr))
    , stack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr))
{
    if (!data || !context || !stack)
        throw std::bad_alloc();
    pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
}

bool pattern_matcher_t::search(const pattern_t& regex, std::string_view subject, pattern_match_t& match)
{
    int result = pcre2_match(
        regex.code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data.get(), context.get());
    if (result < 0)
        return false;
    match.subject = subject;
    match.ovector = pcre2_get_ovector_pointer(data.get());
    // Pairs past the result belong to groups that took no part, or to no group of this pattern
    // at all (then they may still hold an earlier match's offsets).
    match.pairs = result > 0 ? result : static_cast<int>(pcre2_get_ovector_count(data.get()));
    return true;
}

} // namespace logparser
