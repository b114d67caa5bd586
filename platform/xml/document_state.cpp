/*
 * Keeps the libxml2 tree of a document alive while handles may still point into it, and frees what
 * no handle can reach any more; it also writes nodes and whole documents out as UTF-8 text.
 * replace retires the current tree instead of freeing it. Retired trees and unplaced created nodes
 * are released only when at most one shared_ptr owns this state. The serialisers hold their
 * libxml2 buffers in unique_ptr deleters, so the buffers are released whether the function returns
 * or throws.
 */
#include "document_state.h"

#include <libxml/xmlsave.h>

#include <new>

namespace xml::detail {
namespace {

struct output_buffer_close {
    void operator()(xmlOutputBuffer* buffer) const noexcept { xmlOutputBufferClose(buffer); }
};
using output_buffer_ptr = std::unique_ptr<xmlOutputBuffer, output_buffer_close>;

struct buffer_free {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};
using buffer_ptr = std::unique_ptr<xmlBuffer, buffer_free>;

} // namespace

// Starts with an empty version 1.0 tree, so a fresh state already has a tree to read and append
// to. A null from xmlNewDoc is treated as running out of memory.
document_state::document_state()
    : doc(xmlNewDoc(BAD_CAST "1.0"))
{
    if (!doc)
        throw std::bad_alloc();
}

// Created nodes that have a parent are left alone here: they belong to doc or a retired tree,
// which are freed as members after this body runs.
document_state::~document_state()
{
    // Before the trees go: a created node may use the dictionary of a retired tree.
    for (xmlNode* node : created)
        if (!node->parent)
            xmlFreeNode(node);
}

void document_state::replace(doc_ptr next)
{
    // The old tree is kept, not freed, because node and element handles share this state and may
    // still hold pointers into it.
    retired.push_back(std::move(doc));
    doc = std::move(next);
    // Without other handles nobody can reach the old trees.
    if (weak_from_this().use_count() <= 1) {
        // Parentless created nodes are freed before the retired trees, because they may use those
        // trees' dictionaries. Nodes with a parent go with their tree.
        for (xmlNode* node : created)
            if (!node->parent)
                xmlFreeNode(node);
        // Emptying created keeps the destructor from freeing these nodes a second time.
        created.clear();
        retired.clear();
    }
}

// Each create_* result passes through here. Recording it lets replace and the destructor free it
// if it is never appended.
xmlNode* document_state::track(xmlNode* node)
{
    if (!node)
        throw std::bad_alloc();
    created.push_back(node);
    return node;
}

node_list_t document_state::list(const std::vector<xmlNode*>& nodes)
{
    node_list_t result;
    // Every pointer is wrapped as an element_t, so callers pass only element nodes, as
    // collect_elements yields.
    result.items.reserve(nodes.size());
    for (xmlNode* n : nodes)
        result.items.push_back(element(n));
    return result;
}

std::string qualified_name(const xmlNode* node)
{
    // For example, prefix a and name b give a:b. A default namespace has no prefix and gives the
    // bare name.
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    if (node->ns && node->ns->prefix)
        return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

void collect_elements(xmlNode* first, const std::string& name, std::vector<xmlNode*>& found)
{
    for (xmlNode* child = first; child; child = child->next) {
        // A non-element node is skipped together with its children. Elements are recorded before
        // their descendants, and recursion depth follows nesting depth.
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (name == "*" || qualified_name(child) == name)
            found.push_back(child);
        collect_elements(child->children, name, found);
    }
}

std::string serialise_node(xmlDoc* doc, xmlNode* node)
{
    output_buffer_ptr out(xmlAllocOutputBuffer(nullptr));
    if (!out)
        throw std::bad_alloc();
    // UTF-8 named explicitly, so characters beyond ASCII are written as they are.
    xmlNodeDumpOutput(out.get(), doc, node, 0, 0, "UTF-8");
    // Flushing before reading the content makes sure all dumped output is in the buffer.
    xmlOutputBufferFlush(out.get());
    return std::string(
        reinterpret_cast<const char*>(xmlOutputBufferGetContent(out.get())), xmlOutputBufferGetSize(out.get()));
}

std::string serialise_document(xmlDoc* doc)
{
    // The declaration is built by hand because XML_SAVE_NO_DECL suppresses libxml2's own, and the
    // body below is written as UTF-8.
    std::string text = "<?xml version=\"";
    text += doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0";
    text += "\"";
    // Only standalone 1 means yes; any other value writes no standalone attribute.
    if (doc->standalone == 1)
        text += " standalone=\"yes\"";
    text += "?>\n";
    buffer_ptr buffer(xmlBufferCreate());
    if (!buffer)
        throw std::bad_alloc();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
    if (!save)
        throw std::bad_alloc();
    xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    text.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
        static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    return text;
}

} // namespace xml::detail
