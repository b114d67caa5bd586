// Type libraries and type information, in the Windows slot order. Dispatch clients reach dual
// interfaces through them: GetIDsOfNames maps names to dispatch identifiers and Invoke calls the
// interface's slot.
#pragma once

#include "win32/oleauto.h"

struct VARDESC;
struct ITypeComp;
using HREFTYPE = DWORD;
enum INVOKEKIND : int { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum TYPEKIND : int {
    TKIND_ENUM,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION
};
enum FUNCKIND : int { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV : int { CC_FASTCALL = 0, CC_CDECL = 1, CC_STDCALL = 4 };
// SYS_WIN64 stands for this platform too: 64-bit pointers, 32-bit LONG.
enum SYSKIND : int { SYS_WIN16, SYS_WIN32, SYS_MAC, SYS_WIN64 };

constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

// What a type is: its identifier and kind, its own operations (cFuncs, not counting those of
// its base) and the types it builds on (cImplTypes: the base of an interface, the interfaces
// of a class). The Windows fields for aliases and IDL flags are left out.
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft; // bytes of the vtable: slots times the size of a pointer
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

// One operation: its dispatch identifier, kind and vtable offset in bytes (oVft; 0 for the
// members of a dispatch-only interface). cParams counts the result parameter too. The Windows
// parameter and result element descriptions are left out: GetNames gives the parameter names.
struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    WORD wFuncFlags;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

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
    virtual HRESULT GetDocumentation(
        MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept = 0;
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
    virtual HRESULT GetDocumentation(
        INT index, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept = 0;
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
// The highest registered minor version not below `minor` serves; a locale without an entry falls
// back to locale 0. TYPE_E_LIBNOTREGISTERED when no such entry exists; otherwise as LoadTypeLib.
PLATFORM_API HRESULT LoadRegTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, ITypeLib** library);
// Reads a type library description file. TYPE_E_CANTLOADLIBRARY when the file cannot be read,
// TYPE_E_INVDATAREAD when it is malformed; either way the thread's error information says why
// (the file, and the line of a malformed entry).
PLATFORM_API HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** library);
// Writes the library's registry entries: TypeLib\{guid}\<major>.<minor> (the library's name),
// its <locale>\linux (the full path of the description file), FLAGS and HELPDIR (help_dir, else the
// file's folder), and Interface\{iid} with its TypeLib for each interface the library describes.
// On failure nothing stays written; TYPE_E_REGISTRYACCESS, or E_INVALIDARG for a relative path.
PLATFORM_API HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir);
// Removes what RegisterTypeLib wrote for that version (Interface keys only where they still name
// this library). TYPE_E_LIBNOTREGISTERED when that version is not registered.
PLATFORM_API HRESULT UnRegisterTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, SYSKIND syskind);
}
