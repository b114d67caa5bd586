// Type libraries: loading a description file, by path or through its registration, and the
// library object that hands out type information.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "com/type_library.h"
#include "com/typelib_registry.h"
#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "win32/registry.h"

namespace typelib {

namespace {

// Shared by GetTypeInfo and GetTypeInfoOfGuid. The new object holds its own share of the
// description, so it stays usable after the library object is released, and its starting reference
// belongs to the caller.
HRESULT give_type_info(const library_ptr& library, int index, ITypeInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // A negative index is what library_t::find returns for an unknown identifier, so that case
    // also ends as TYPE_E_ELEMENTNOTFOUND. Extern entries are refused because they carry only a
    // name and an identifier.
    if (index < 0 || static_cast<std::size_t>(index) >= library->types.size() || library->types[index].external)
        return TYPE_E_ELEMENTNOTFOUND;
    *info = new (std::nothrow) type_info_t(library, index);
    return *info ? S_OK : E_OUTOFMEMORY;
}

HRESULT give_text(BSTR* out, std::string_view text)
{
    // A null destination means the caller does not want this piece, so it is skipped with success
    // and GetDocumentation fills only what was asked for.
    if (!out)
        return S_OK;
    *out = nullptr;
    // Empty text gives a null BSTR, not an allocated empty string.
    if (text.empty())
        return S_OK;
    std::u16string wide = to_utf16(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT load_failure(HRESULT code, const std::string& message)
{
    // Records the message as the thread's error information, with LoadTypeLib as its source, and
    // passes the code through so callers can return it in one step.
    set_error_info({ to_utf16(message), u"LoadTypeLib", IID_ITypeLib, {}, 0 });
    return code;
}

} // namespace

UINT type_library_t::GetTypeInfoCount() noexcept
{
    return static_cast<UINT>(library->types.size());
}

HRESULT type_library_t::GetTypeInfo(UINT index, ITypeInfo** info) noexcept
{
    return give_type_info(library, static_cast<int>(index), info);
}

HRESULT type_library_t::GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept
{
    if (!kind)
        return E_INVALIDARG;
    // Unlike GetTypeInfo, this also reports extern entries; they keep the default kind
    // TKIND_INTERFACE.
    if (index >= library->types.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *kind = library->types[index].kind;
    return S_OK;
}

HRESULT type_library_t::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept
{
    return give_type_info(library, library->find(guid), info);
}

HRESULT type_library_t::GetLibAttr(TLIBATTR** attributes) noexcept
{
    // The attributes are allocated with new, so they must go back through ReleaseTLibAttr, which
    // deletes them.
    if (!attributes)
        return E_INVALIDARG;
    *attributes = new (std::nothrow) TLIBATTR { library->guid, 0, SYS_WIN64, library->major, library->minor, 0 };
    return *attributes ? S_OK : E_OUTOFMEMORY;
}

HRESULT type_library_t::GetTypeComp(ITypeComp** comp) noexcept
{
    if (comp)
        *comp = nullptr;
    return E_NOTIMPL;
}

HRESULT type_library_t::GetDocumentation(
    INT index, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept
{
    // MEMBERID_NIL asks about the library itself. Any other negative or too large index fails
    // before any output is written.
    if (index != MEMBERID_NIL && (index < 0 || static_cast<std::size_t>(index) >= library->types.size()))
        return TYPE_E_ELEMENTNOTFOUND;
    if (help_context)
        *help_context = 0;
    // With empty text these calls cannot fail, so their results are not checked.
    give_text(doc_string, {});
    give_text(help_file, {});
    return give_text(name, index == MEMBERID_NIL ? library->name : library->types[index].name);
}

HRESULT type_library_t::IsName(LPOLESTR name, ULONG, BOOL* found) noexcept
{
    if (!name || !found)
        return E_INVALIDARG;
    std::u16string_view wanted(name);
    *found = FALSE;
    for (const type_t& type : library->types) {
        // The search does not stop at the first match and the hash is ignored. Names holding any
        // non-ASCII character never match.
        if (same_name_ignoring_case(wanted, type.name))
            *found = TRUE;
        for (const member_t& member : type.members)
            if (same_name_ignoring_case(wanted, member.name))
                *found = TRUE;
    }
    return S_OK;
}

HRESULT type_library_t::FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) noexcept
{
    return E_NOTIMPL;
}

// Pairs with the new in GetLibAttr; deleting null does nothing.
void type_library_t::ReleaseTLibAttr(TLIBATTR* attributes) noexcept
{
    delete attributes;
}

} // namespace typelib

using namespace typelib;

extern "C" HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** library)
{
    if (!file || !library)
        return E_INVALIDARG;
    *library = nullptr;
    std::string path = to_utf8(file);
    try {
        // The description is held as const behind a shared pointer so every type information
        // object taken from the library can share it.
        auto loaded = std::make_shared<const library_t>(load_description(path));
        *library = new type_library_t(std::move(loaded));
        return S_OK;
    } catch (const description_error& error) {
        return load_failure(TYPE_E_INVDATAREAD, error.what());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& error) {
        return load_failure(TYPE_E_CANTLOADLIBRARY, error.what());
    }
}

extern "C" HRESULT LoadRegTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, ITypeLib** library)
{
    if (!library)
        return E_INVALIDARG;
    *library = nullptr;
    try {
        auto version = registered_version(guid, major, minor);
        if (!version)
            return TYPE_E_LIBNOTREGISTERED;
        auto path = registered_path(guid, *version, locale);
        // A locale without its own entry falls back to the neutral locale 0. For example, 0x409
        // with no path of its own tries 0 next.
        if (!path && locale != 0)
            path = registered_path(guid, *version, 0);
        if (!path)
            return TYPE_E_LIBNOTREGISTERED;
        ITypeLib* loaded = nullptr;
        // Loading goes through LoadTypeLib, so a malformed file keeps the error information
        // recorded there.
        if (HRESULT hr = LoadTypeLib(to_utf16(*path).c_str(), &loaded); FAILED(hr))
            return hr;
        TLIBATTR* attributes = nullptr;
        // If GetLibAttr fails, attributes stays null, and releasing null is a no-op. The check
        // catches a registered path whose file describes a different library.
        bool same = SUCCEEDED(loaded->GetLibAttr(&attributes)) && attributes->guid == guid;
        loaded->ReleaseTLibAttr(attributes);
        if (!same) {
            loaded->Release();
            return load_failure(
                TYPE_E_CANTLOADLIBRARY, *path + " does not describe the library " + guid_to_string(guid));
        }
        *library = loaded;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
