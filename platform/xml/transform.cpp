// document_t::transform_node: XSLT through libxslt, under security preferences that forbid
// writing files, creating folders and any network use, and reading files outside the
// stylesheet's own folder.
#include "platform/xml/document.h"

#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <filesystem>
#include <system_error>

#include "document_state.h"
#include "file_bytes.h"
#include "platform/com_error.h"

namespace xml {

using namespace detail;

namespace {

struct stylesheet_free {
    void operator()(xsltStylesheet* style) const noexcept { xsltFreeStylesheet(style); }
};
using stylesheet_ptr = std::unique_ptr<xsltStylesheet, stylesheet_free>;

struct transform_context_free {
    void operator()(xsltTransformContext* context) const noexcept { xsltFreeTransformContext(context); }
};
using transform_context_ptr = std::unique_ptr<xsltTransformContext, transform_context_free>;

struct security_prefs_free {
    void operator()(xsltSecurityPrefs* prefs) const noexcept { xsltFreeSecurityPrefs(prefs); }
};
using security_prefs_ptr = std::unique_ptr<xsltSecurityPrefs, security_prefs_free>;

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// The folder a stylesheet was loaded from, every link resolved; empty for one made from text.
std::string folder_of(const std::u16string& stylesheet_url)
{
    if (stylesheet_url.empty())
        return {};
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(
        std::filesystem::absolute(std::filesystem::path(utf8(stylesheet_url)), error).parent_path(), error);
    return error ? std::string() : folder.string();
}

// document() by its name, before anything is opened: the file must lie inside the folder of
// the stylesheet being run. The loader checks again what it opens.
int read_inside_folder(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* path)
{
    const std::string* folder = stylesheet_folder_scope::current();
    if (!folder || folder->empty() || !path)
        return 0;
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return !error && lies_inside(resolved.string(), *folder) ? 1 : 0;
}

security_prefs_ptr restricted_prefs()
{
    security_prefs_ptr prefs(xsltNewSecurityPrefs());
    if (!prefs)
        throw std::bad_alloc();
    for (auto option : { XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
             XSLT_SECPREF_WRITE_NETWORK })
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_FILE, read_inside_folder);
    return prefs;
}

transform_context_ptr new_context(xsltStylesheet* style, xmlDoc* source, xsltSecurityPrefs* prefs)
{
    transform_context_ptr context(xsltNewTransformContext(style, source));
    if (!context || xsltSetCtxtSecurityPrefs(prefs, context.get()) != 0)
        throw std::bad_alloc();
    return context;
}

} // namespace

std::string document_t::transform_node(const document_t& stylesheet) const
{
    initialize();
    error_capture capture;
    // Includes and imports are read while the stylesheet compiles, document() while it runs.
    stylesheet_folder_scope reads(folder_of(stylesheet.state->url));
    xmlDoc* style_source = stylesheet.state->doc.get();
    if (!xmlDocGetRootElement(style_source))
        throw com_error(E_FAIL, "the stylesheet document is empty");
    if (!xmlDocGetRootElement(state->doc.get()))
        throw com_error(E_FAIL, "the document to transform is empty");

    // The compiled stylesheet owns the tree it was made from, so it gets a copy.
    doc_ptr style_copy(xmlCopyDoc(style_source, 1));
    if (!style_copy)
        throw std::bad_alloc();
    stylesheet_ptr style(xsltParseStylesheetDoc(style_copy.get()));
    if (!style || style->errors != 0) {
        if (!style)
            style_copy.reset();
        else
            style_copy.release();
        throw com_error(E_FAIL, "the stylesheet does not compile: " + trimmed(capture.messages()));
    }
    style_copy.release();
    // The result is handed over as UTF-8 text, and any declaration it carries must say so.
    xmlFree(style->encoding);
    style->encoding = xmlStrdup(BAD_CAST "UTF-8");

    security_prefs_ptr prefs = restricted_prefs();
    xmlDoc* source = state->doc.get();
    transform_context_ptr context = new_context(style.get(), source, prefs.get());
    doc_ptr source_copy;
    if (xsltNeedElemSpaceHandling(context.get())) {
        // Stripping white space edits the input tree in place; the document itself stays as it is.
        source_copy.reset(xmlCopyDoc(source, 1));
        if (!source_copy)
            throw std::bad_alloc();
        context = new_context(style.get(), source_copy.get(), prefs.get());
        source = source_copy.get();
    }
    doc_ptr result(xsltApplyStylesheetUser(style.get(), source, nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK)
        throw com_error(E_FAIL, "the transformation failed: " + trimmed(capture.messages()));

    xmlChar* text = nullptr;
    int size = 0;
    if (xsltSaveResultToString(&text, &size, result.get(), style.get()) != 0)
        throw com_error(E_FAIL, "the transformation result cannot be written: " + trimmed(capture.messages()));
    std::string output = text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : "";
    xmlFree(text);
    return output;
}

} // namespace xml
