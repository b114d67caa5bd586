// The shared state behind document_t and every node handle: the libxml2 tree, the outcome of
// the last load, and the nodes created but not yet placed in the tree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libxml.h"
#include "platform/xml/document.h"

namespace xml::detail {

struct schema_set;

struct document_state : std::enable_shared_from_this<document_state> {
    doc_ptr doc;
    // Trees replaced by a later load, kept while handles to their nodes may exist.
    std::vector<doc_ptr> retired;
    // Nodes made by create_*; those still without a parent are freed with the state.
    std::vector<xmlNode*> created;
    parse_error_t error;
    std::u16string url;
    std::shared_ptr<schema_set> schemas; // null until set_schemas
    bool validate_on_parse { true };

    document_state();
    ~document_state();
    document_state(const document_state&) = delete;
    document_state& operator=(const document_state&) = delete;

    // Makes `next` the tree, retiring the current one.
    void replace(doc_ptr next);
    // Takes charge of a freshly created node; throws std::bad_alloc for a null one.
    xmlNode* track(xmlNode* node);

    node_t node(xmlNode* n) { return node_t(shared_from_this(), n); }
    element_t element(xmlNode* n) { return element_t(shared_from_this(), n); }
    node_list_t list(const std::vector<xmlNode*>& nodes);
};

// "prefix:local" or "local".
std::string qualified_name(const xmlNode* node);
// Every element below the children starting at `first` whose qualified name is `name` ("*" for
// any), in document order.
void collect_elements(xmlNode* first, const std::string& name, std::vector<xmlNode*>& found);
// A node serialised as UTF-8 text.
std::string serialise_node(xmlDoc* doc, xmlNode* node);
// A whole document as UTF-8: a declaration without encoding, then each top-level node.
std::string serialise_document(xmlDoc* doc);

} // namespace xml::detail
