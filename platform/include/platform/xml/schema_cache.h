// A collection of XML schemas, one per target namespace, that documents validate against while
// they load.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/export.h"

namespace xml {

namespace detail {
struct schema_set;
}

// Copies share one collection, so a document holding it sees schemas added later.
class PLATFORM_API schema_cache_t {
public:
    schema_cache_t();

    // Loads the schema at `xsd_path` for documents whose root element is in `namespace_uri`
    // (empty for no namespace), replacing one added before for that namespace. Throws com_error
    // with the parse error code when the file is missing, is not well-formed or is not a valid
    // schema, and with E_INVALIDARG when the schema's target namespace differs from
    // `namespace_uri`; the description names the file and the cause. The schema may not include
    // or import other files.
    void add(std::u16string_view namespace_uri, std::u16string_view xsd_path);
    void add(std::u16string_view namespace_uri, std::string_view xsd_path_utf8);

    bool has(std::u16string_view namespace_uri) const;

private:
    std::shared_ptr<detail::schema_set> set;
    friend class document_t;
};

} // namespace xml
