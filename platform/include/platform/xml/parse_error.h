// Why a document failed to load: the position, the reason and the line of text where loading
// stopped, and the description the system shows for it.
#pragma once

#include <string>

#include "common/export.h"
#include "common/wintypes.h"

namespace xml {

// Parse error codes are 0x80048000 plus the libxml2 error number (xmlParserErrors), so the code
// names the cause: 0x80048004 an empty document, 0x8004804c a mismatched end tag, 0x8004806f a
// document that declares entities (refused), 0x800487xx the schema validity errors. A file that
// cannot be read at all is no parse error: its code is the system's (0x80070002 a missing file,
// 0x80070003 a missing folder, 0x80070005 a file that may not be read, 0x80004005 anything else,
// such as a file that is not a regular file or is too large).
constexpr HRESULT parse_error_base = static_cast<HRESULT>(0x80048000);

class PLATFORM_API parse_error_t {
public:
    HRESULT code { 0 }; // 0 while the last load succeeded
    long line { 0 }; // 1-based; 0 when no position applies (a missing file)
    long linepos { 0 }; // 1-based position in the line; 0 when unknown
    std::u16string reason;
    std::u16string url; // the file name given to load; empty for text parsed from memory
    std::u16string srctext; // the offending line, or an excerpt around the position in a long one

    bool failed() const noexcept { return code != 0; }

    // Whether the text was parsed at all; false when the file could not be read.
    bool is_parse_error() const noexcept;
    // A parse error: "MSXML parse error 0x%x at line %d(pos %d):%s\nfile:%s\nline:%s", code in
    // lower-case hex; the line is an excerpt of at most about 80 characters around the position.
    // A file that could not be read: the reason alone, which names the file.
    std::u16string description() const;
    // Throws com_error carrying the code and description().
    [[noreturn]] void raise() const;
};

} // namespace xml
