// Data protection bound to the current user, for secrets a file must keep (stored passwords):
// authenticated encryption (XChaCha20-Poly1305) under a per-user key. The key lives in the file
// named by $BRIMVALE_KEYFILE, else $XDG_CONFIG_HOME/brimvale/protect.key (~/.config/brimvale/
// protect.key); it is made with mode 0600 on first use. An existing key file that is a symbolic
// link, not a regular file, owned by another user, or open to the group or others is refused.
//
// Clear text is UTF-8 (the wide overloads convert from and to UTF-16). The protected form is
// printable ASCII: protected_marker followed by the base64 of a random nonce and the sealed
// text, so a caller tells it from a clear value by the marker alone. Protecting the same text
// twice gives different forms. An empty text is protected like any other; callers that keep an
// empty secret empty do so themselves.
//
// Failures throw protect_error, a std::runtime_error whose message says what failed (and on
// which key file), for example a damaged protected text or one sealed with another user's key.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "common/export.h"

class PLATFORM_API protect_error : public std::runtime_error {
public:
    explicit protect_error(const std::string& message);
    ~protect_error() override;
};

inline constexpr std::string_view protected_marker = "protected:v1:";

// Whether the text carries the marker of the protected form (it may still be damaged).
inline bool is_protected(std::string_view text) noexcept
{
    return text.starts_with(protected_marker);
}
inline bool is_protected(std::u16string_view text) noexcept
{
    if (text.size() < protected_marker.size())
        return false;
    for (std::size_t index = 0; index < protected_marker.size(); ++index)
        if (text[index] != static_cast<char16_t>(protected_marker[index]))
            return false;
    return true;
}

// The protected form of `clear`, creating the user's key file when there is none. Throws
// protect_error when the key file is refused or cannot be read or made.
PLATFORM_API std::string protect_text(std::string_view clear);
// The clear text of a protected form. Throws protect_error when the text lacks the marker, is
// damaged, or was sealed with another key (another user's, or a key file made anew).
PLATFORM_API std::string unprotect_text(std::string_view protected_text);

inline std::u16string protect_text(std::u16string_view clear)
{
    return to_utf16(protect_text(to_utf8(clear)));
}
inline std::u16string unprotect_text(std::u16string_view protected_text)
{
    return to_utf16(unprotect_text(to_utf8(protected_text)));
}
