// The schemas of a schema cache, by target namespace.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "libxml.h"

namespace xml::detail {

struct schema_entry {
    doc_ptr source; // the parsed schema document, which the compiled schema may refer to
    schema_ptr schema;

    ~schema_entry() { schema.reset(); } // the schema before the document it came from
};

struct schema_set {
    std::map<std::string, std::shared_ptr<schema_entry>> by_namespace; // UTF-8 namespace URI
};

} // namespace xml::detail
