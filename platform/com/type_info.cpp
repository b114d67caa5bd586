// Type information of one interface or class: names to dispatch identifiers, the description of
// its operations, and Invoke, which picks the operation a dispatch call means.
#include <new>

#include "com/type_library.h"
#include "common/utf.h"

namespace typelib {

namespace {

// Unlike the error record's version, a null destination is accepted, so callers can skip outputs
// they do not want. Empty text yields a null BSTR, not an empty one.
HRESULT give_text(BSTR* out, std::string_view text)
{
    if (!out)
        return S_OK;
    *out = nullptr;
    if (text.empty())
        return S_OK;
    std::u16string wide = to_utf16(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool is_put(INVOKEKIND kind)
{
    return kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF;
}

// The operation a call with these flags means: a put (either kind) for a put, else the method or
// the property get the flags allow.
const member_t* select_member(const type_t& type, MEMBERID id, WORD flags)
{
    // Put flags are decided first, so a call carrying a put flag never selects a method or a get.
    // Otherwise the first member in list order whose kind the flags allow wins.
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    for (const member_t& member : type.members) {
        if (member.id != id)
            continue;
        if (put ? is_put(member.kind)
                : (member.kind == INVOKE_FUNC && (flags & DISPATCH_METHOD))
                    || (member.kind == INVOKE_PROPERTYGET && (flags & DISPATCH_PROPERTYGET)))
            return &member;
    }
    return nullptr;
}

} // namespace

// Matches on the identifier alone, so for a property with both a get and a put it returns
// whichever is listed first.
const member_t* type_info_t::find_member(MEMBERID id) const
{
    for (const member_t& member : type().members)
        if (member.id == id)
            return &member;
    return nullptr;
}

// The attributes are allocated here and freed by ReleaseTypeAttr with delete. The version numbers
// come from the owning library.
HRESULT type_info_t::GetTypeAttr(TYPEATTR** attributes) noexcept
{
    if (!attributes)
        return E_INVALIDARG;
    const type_t& t = type();
    auto* attr = new (std::nothrow) TYPEATTR {};
    if (!attr)
        return E_OUTOFMEMORY;
    attr->guid = t.guid;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->cbSizeInstance = sizeof(void*);
    attr->typekind = t.kind;
    attr->cbAlignment = alignof(void*);
    attr->wMajorVerNum = library->major;
    attr->wMinorVerNum = library->minor;
    switch (t.kind) {
    case TKIND_COCLASS:
        attr->cImplTypes = static_cast<WORD>(t.interfaces.size());
        attr->wTypeFlags = 0x2; // TYPEFLAG_FCANCREATE
        break;
    case TKIND_DISPATCH:
        attr->cFuncs = static_cast<WORD>(t.own_count);
        // Seven slots: the three of IUnknown and the four of IDispatch.
        attr->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
        attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
        break;
    default:
        attr->cFuncs = static_cast<WORD>(t.own_count);
        // An interface reports its base, when it has one, as its single implemented type. Its
        // vtable size comes from its slot count.
        attr->cImplTypes = t.base >= 0 ? 1 : 0;
        attr->cbSizeVft = static_cast<WORD>(t.slot_count * sizeof(void*));
        attr->wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
        break;
    }
    *attributes = attr;
    return S_OK;
}

HRESULT type_info_t::GetTypeComp(ITypeComp** comp) noexcept
{
    if (comp)
        *comp = nullptr;
    return E_NOTIMPL;
}

HRESULT type_info_t::GetFuncDesc(UINT index, FUNCDESC** description) noexcept
{
    if (!description)
        return E_INVALIDARG;
    *description = nullptr;
    const type_t& t = type();
    if (index >= t.own_count)
        return TYPE_E_ELEMENTNOTFOUND;
    // A type's own members are the last own_count entries of members. With 10 members and
    // own_count 3, index 2 reads members[9].
    const member_t& member = t.members[t.members.size() - t.own_count + index];
    auto* desc = new (std::nothrow) FUNCDESC {};
    if (!desc)
        return E_OUTOFMEMORY;
    desc->memid = member.id;
    // Members with a slot are vtable functions at byte offset slot * sizeof(void*): slot 7 on a
    // 64-bit host gives 56. Those without a slot are dispatch-only.
    desc->funckind = member.slot >= 0 ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
    desc->invkind = member.kind;
    desc->callconv = CC_CDECL;
    desc->cParams = static_cast<SHORT>(member.parameters.size());
    desc->oVft = static_cast<SHORT>(member.slot >= 0 ? member.slot * sizeof(void*) : 0);
    *description = desc;
    return S_OK;
}

HRESULT type_info_t::GetVarDesc(UINT, VARDESC** description) noexcept
{
    if (description)
        *description = nullptr;
    return TYPE_E_ELEMENTNOTFOUND; // descriptions hold no variables or constants
}

// Gives the member's name followed by the names of its in-parameters, cut off at max_names. If an
// allocation fails, the names already given are freed and the count reset to zero.
HRESULT type_info_t::GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) noexcept
{
    if (!names || !count)
        return E_INVALIDARG;
    *count = 0;
    const member_t* member = find_member(id);
    if (!member)
        return TYPE_E_ELEMENTNOTFOUND;
    std::vector<std::string_view> texts { member->name };
    for (const parameter_t& parameter : member->parameters)
        if (parameter.way == direction::in)
            texts.push_back(parameter.name);
    for (std::size_t i = 0; i < texts.size() && i < max_names; ++i) {
        if (HRESULT hr = give_text(&names[i], texts[i]); FAILED(hr)) {
            for (UINT done = 0; done < i; ++done)
                SysFreeString(names[done]);
            *count = 0;
            return hr;
        }
        ++*count;
    }
    return S_OK;
}

HRESULT type_info_t::GetRefTypeOfImplType(UINT index, HREFTYPE* href) noexcept
{
    if (!href)
        return E_INVALIDARG;
    const type_t& t = type();
    if (t.kind == TKIND_COCLASS && index < t.interfaces.size()) {
        *href = static_cast<HREFTYPE>(t.interfaces[index]);
        return S_OK;
    }
    if (t.kind == TKIND_INTERFACE && index == 0 && t.base >= 0) {
        *href = static_cast<HREFTYPE>(t.base);
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT type_info_t::GetImplTypeFlags(UINT index, INT* flags) noexcept
{
    if (!flags)
        return E_INVALIDARG;
    HREFTYPE ignored = 0;
    if (HRESULT hr = GetRefTypeOfImplType(index, &ignored); FAILED(hr))
        return hr;
    *flags = type().kind == TKIND_COCLASS && index == 0 ? IMPLTYPEFLAG_FDEFAULT : 0;
    return S_OK;
}

HRESULT type_info_t::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept
{
    if (!names || !ids)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    // Every identifier starts as DISPID_UNKNOWN, so any name left unmatched reads as unknown even
    // when the call fails early.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    std::u16string_view wanted(names[0]);
    const member_t* found = nullptr;
    for (const member_t& member : type().members)
        if (same_name_ignoring_case(wanted, member.name)) {
            found = &member;
            break;
        }
    if (!found)
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->id;
    // Further names are parameters: their position among the operation's arguments.
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        // A parameter's identifier is its position among the in-parameters: the names {"Move",
        // "y"} on Move(x, y) give {Move's id, 1}.
        for (std::size_t position = 0; names[i] && position < found->in_count(); ++position)
            if (same_name_ignoring_case(names[i], found->parameters[position].name))
                ids[i] = static_cast<MEMBERID>(position);
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT type_info_t::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
    EXCEPINFO* exception, UINT* arg_error) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    DISPPARAMS none {};
    // A null params is treated as a call with no arguments.
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    const type_t& t = type();
    if (t.kind == TKIND_DISPATCH) {
        // A dispatch-only interface has no slots: the object's own Invoke serves the call.
        return static_cast<IDispatch*>(instance)->Invoke(id, GUID_NULL, 0, flags, params, result, exception, arg_error);
    }
    if (t.kind != TKIND_INTERFACE)
        return TYPE_E_WRONGTYPEKIND;
    const member_t* member = select_member(t, id, flags);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    // The only named argument automation passes to our operations is a put's value.
    if (params->cNamedArgs > 0) {
        // A single named argument is let through only for a put, and only when it is
        // DISPID_PROPERTYPUT.
        bool put_value = is_put(member->kind) && params->cNamedArgs == 1 && params->rgdispidNamedArgs
            && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!put_value)
            return DISP_E_NONAMEDARGS;
    }
    // The count must equal the in-parameters exactly, so no argument can be left out.
    if (params->cArgs != member->in_count())
        return DISP_E_BADPARAMCOUNT;
    return invoke_member(instance, *member, *params, result, exception, arg_error);
}

HRESULT type_info_t::GetDocumentation(
    MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept
{
    std::string_view text;
    // MEMBERID_NIL asks about the type itself. The doc string and help file come back null and the
    // help context zero.
    if (id == MEMBERID_NIL) {
        text = type().name;
    } else if (const member_t* member = find_member(id)) {
        text = member->name;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    if (help_context)
        *help_context = 0;
    // Every output passes through give_text or a null check, so any of them may be null.
    give_text(doc_string, {});
    give_text(help_file, {});
    return give_text(name, text);
}

HRESULT type_info_t::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* dll_name, BSTR* name, WORD* ordinal) noexcept
{
    give_text(dll_name, {});
    give_text(name, {});
    if (ordinal)
        *ordinal = 0;
    return TYPE_E_WRONGTYPEKIND; // only modules have entry points
}

HRESULT type_info_t::GetRefTypeInfo(HREFTYPE href, ITypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // A reference type is an index into the library's types. External types are not served, nor is
    // any index past the end.
    if (href >= library->types.size() || library->types[href].external)
        return TYPE_E_ELEMENTNOTFOUND;
    *info = new (std::nothrow) type_info_t(library, static_cast<int>(href));
    return *info ? S_OK : E_OUTOFMEMORY;
}

HRESULT type_info_t::AddressOfMember(MEMBERID, INVOKEKIND, void** address) noexcept
{
    if (address)
        *address = nullptr;
    return TYPE_E_WRONGTYPEKIND;
}

HRESULT type_info_t::CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (type().kind != TKIND_COCLASS)
        return TYPE_E_WRONGTYPEKIND;
    // Creation goes through the runtime by the class's GUID, so the class must be registered
    // there.
    return CoCreateInstance(type().guid, outer, CLSCTX_ALL, riid, object);
}

HRESULT type_info_t::GetMops(MEMBERID, BSTR* mops) noexcept
{
    return give_text(mops, {});
}

HRESULT type_info_t::GetContainingTypeLib(ITypeLib** containing, UINT* position) noexcept
{
    if (!containing)
        return E_INVALIDARG;
    *containing = new (std::nothrow) type_library_t(library);
    if (!*containing)
        return E_OUTOFMEMORY;
    if (position)
        *position = static_cast<UINT>(index);
    return S_OK;
}

void type_info_t::ReleaseTypeAttr(TYPEATTR* attributes) noexcept
{
    // Pairs with the allocation in GetTypeAttr; ReleaseFuncDesc pairs with GetFuncDesc the same
    // way.
    delete attributes;
}

void type_info_t::ReleaseFuncDesc(FUNCDESC* description) noexcept
{
    delete description;
}

// Nothing to free, because GetVarDesc never allocates a description.
void type_info_t::ReleaseVarDesc(VARDESC*) noexcept
{
}

} // namespace typelib
