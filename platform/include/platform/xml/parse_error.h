// Why a document failed to load: the position, the reason and the line of text where loading
// stopped, and the description the system shows for it.
#pragma once

#include <string>

#include "common/export.h"
#include "common/wintypes.h"

namespace xml {

// Parse error codes are 0x80048000 plus the libxml2 error number (xmlParserErrors), so the code
// names the cause: 0x80048004 an empty document, 0x8004804c a mismatched end tag, 0x800485f4 a
// missing file (XML_IO_ENOENT), 0x800485dd a file that may not be read (XML_IO_EACCES),
// 0x800487xx the schema validity errors.
constexpr HRESULT parse_error_base = static_cast<HRESULT>(0x80048000);

class PLATFORM_API parse_error_t {
public:
    HRESULT code { 0 }; // 0 while the last load succeeded
    long line { 0 }; // 1-based; 0 when no position applies (a missing file)
    long linepos { 0 }; // 1-based position in the line; 0 when unknown
    std::u16string reason;
    std::u16string url; // the file name given to load; empty for text parsed from memory
    std::u16string srctext; // the text of the offending line, without its line end

    bool failed() const noexcept { return code != 0; }

    // "MSXML parse error 0x%x at line %d(pos %d):%s\nfile:%s\nline:%s", code in lower-case hex.
    std::u16string description() const;
    // Throws com_error carrying the code and description().
    [[noreturn]] void raise() const;
};

} // namespace xml
