// The one way the XML service parses: from bytes in memory, with safe options, optionally
// validating against a schema while it reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/wintypes.h"
#include "libxml.h"

namespace xml::detail {

enum class text_source {
    file, // bytes whose encoding the document declares or implies
    unicode // text handed over as Unicode: UTF-8 whatever the declaration says
};

struct parse_outcome {
    doc_ptr doc; // null on failure
    std::optional<captured_error> error; // the first error; set exactly when doc is null
};

// `url` (UTF-8, may be empty) becomes the document's base for resolving relative references.
parse_outcome parse_bytes(std::string_view bytes, const std::string& url, text_source source, xmlSchema* schema);

// The libxml2 error number for a failed open or read.
int io_error_code(int errno_value) noexcept;

} // namespace xml::detail

namespace xml {

// The parse error code of a libxml2 error number (see parse_error_base).
HRESULT parse_error_code(int libxml2_error) noexcept;

} // namespace xml
