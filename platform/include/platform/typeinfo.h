// Type libraries and type information, in the Windows slot order. Dispatch clients reach dual
// interfaces through them: GetIDsOfNames maps names to dispatch identifiers and Invoke calls the
// interface's slot.
#pragma once

#include "platform/oleauto.h"

struct TYPEATTR;
struct FUNCDESC;
struct VARDESC;
struct TLIBATTR;
struct ITypeComp;
using HREFTYPE = DWORD;
enum INVOKEKIND : int { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum TYPEKIND : int { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS, TKIND_UNION };

struct ITypeLib;

struct ITypeInfo : IUnknown {
    static constexpr IID iid { 0x00020401, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) noexcept = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) noexcept = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) noexcept = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** description) noexcept = 0;
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) noexcept = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* type) noexcept = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) noexcept = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept = 0;
    virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* arg_error) noexcept = 0;
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context,
                                     BSTR* help_file) noexcept = 0;
    virtual HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll_name, BSTR* name, WORD* ordinal) noexcept = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE type, ITypeInfo** info) noexcept = 0;
    virtual HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, void** address) noexcept = 0;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept = 0;
    virtual HRESULT GetMops(MEMBERID id, BSTR* mops) noexcept = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) noexcept = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attributes) noexcept = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* description) noexcept = 0;
    virtual void ReleaseVarDesc(VARDESC* description) noexcept = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID iid { 0x00020402, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual UINT GetTypeInfoCount() noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attributes) noexcept = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) noexcept = 0;
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc_string, DWORD* help_context,
                                     BSTR* help_file) noexcept = 0;
    virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) noexcept = 0;
    virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) noexcept = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attributes) noexcept = 0;

protected:
    ~ITypeLib() = default;
};

inline constexpr const IID& IID_ITypeInfo = ITypeInfo::iid;
inline constexpr const IID& IID_ITypeLib = ITypeLib::iid;

extern "C" {
// Loads the type library registered under HKEY_CLASSES_ROOT\TypeLib\{guid}\<major>.<minor>\<locale>.
// TYPE_E_LIBNOTREGISTERED when no such entry exists.
PLATFORM_API HRESULT LoadRegTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, ITypeLib** library);
}
