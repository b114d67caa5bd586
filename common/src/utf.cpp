// UTF-8 and UTF-16 conversion by hand: the standard codecvt facets are deprecated, and the rules
// are short enough to keep here.
#include "common/utf.h"

namespace {

// Written in place of an undecodable byte or an unpaired surrogate when not escaping.
constexpr char32_t replacement = 0xFFFD;

// Picks 1 to 4 bytes by range; c must not exceed 0x10FFFF, which both callers ensure. Example:
// U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800+0x3D = 0xD83D and
        // the low unit 0xDC00+0x200 = 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Lone surrogates U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF that are no part of a
// valid sequence in a file name; valid text never holds them.
constexpr char16_t escaped_byte_base = 0xDC00;

enum class invalid_bytes { replace, escape };

std::u16string decode(std::string_view text, invalid_bytes invalid)
{
    // The smallest value each sequence length may carry, indexed by its count of continuation
    // bytes; a smaller value is an overlong form and is rejected. Example: 0xC0 0x80 decodes to 0,
    // which is below 0x80.
    constexpr char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t c = lead;
        if (lead < 0x80)
            extra = 0;
        else if ((lead >> 5) == 0x6)
            extra = 1, c = lead & 0x1F;
        else if ((lead >> 4) == 0xE)
            extra = 2, c = lead & 0x0F;
        else if ((lead >> 3) == 0x1E)
            extra = 3, c = lead & 0x07;
        else
            extra = 4;   // a stray continuation byte or an invalid lead
        // Requires every continuation byte to be present, so a sequence cut short at the end of
        // the text fails here.
        bool valid = extra < 4 && i + extra < text.size();
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // A failure consumes only the lead byte, so the bytes after it are decoded afresh. The
        // lead is always at least 0x80 here, so escape mode yields U+DC80 to U+DCFF; for example,
        // 0xFF becomes U+DCFF.
        if (!valid || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            if (invalid == invalid_bytes::escape)
                out.push_back(static_cast<char16_t>(escaped_byte_base + lead));
            else
                append_utf16(out, replacement);
            ++i;
            continue;
        }
        append_utf16(out, c);
        i += extra + 1;
    }
    return out;
}

std::string encode(std::u16string_view text, invalid_bytes invalid)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point and consumes both
        // units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (invalid == invalid_bytes::escape && c >= escaped_byte_base + 0x80 && c <= escaped_byte_base + 0xFF) {
            out.push_back(static_cast<char>(c - escaped_byte_base));
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

} // namespace

// Lossy: each invalid byte becomes U+FFFD, so distinct invalid inputs can give the same text.
std::u16string to_utf16(std::string_view text)
{
    return decode(text, invalid_bytes::replace);
}

std::string to_utf8(std::u16string_view text)
{
    return encode(text, invalid_bytes::replace);
}

// Escape mode keeps the bytes of a name that are not UTF-8 apart from one another instead of
// merging them all into U+FFFD.
std::u16string file_name_to_utf16(std::string_view name)
{
    return decode(name, invalid_bytes::escape);
}

std::string file_name_from_utf16(std::u16string_view name)
{
    return encode(name, invalid_bytes::escape);
}
