// The object runtime: the standard interfaces in their Windows slot order, and the runtime calls.
#pragma once

#include "common/export.h"
#include "common/wintypes.h"

struct ITypeInfo;
struct ITypeLib;
struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;

// Interfaces are abstract classes whose virtual functions follow the Windows slot order; they
// have no virtual destructor, which would add slots. Each carries its identifier as `iid`.
struct IUnknown {
    static constexpr IID iid { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT QueryInterface(REFIID riid, void** object) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    static constexpr IID iid { 0x00000001, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept = 0;
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

struct IDispatch : IUnknown {
    static constexpr IID iid { 0x00020400, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT GetTypeInfoCount(UINT* count) noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* arg_error) noexcept = 0;

protected:
    ~IDispatch() = default;
};

struct IPersist : IUnknown {
    static constexpr IID iid { 0x0000010C, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT GetClassID(CLSID* clsid) noexcept = 0;

protected:
    ~IPersist() = default;
};

struct IPersistFile : IPersist {
    static constexpr IID iid { 0x0000010B, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(LPCOLESTR file_name, DWORD mode) noexcept = 0;
    virtual HRESULT Save(LPCOLESTR file_name, BOOL remember) noexcept = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR file_name) noexcept = 0;
    virtual HRESULT GetCurFile(LPOLESTR* file_name) noexcept = 0;

protected:
    ~IPersistFile() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID iid { 0xDF0B3D60, 0x548F, 0x101B, { 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19 } };
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IErrorInfo : IUnknown {
    static constexpr IID iid { 0x1CF2B120, 0x547D, 0x101B, { 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19 } };
    virtual HRESULT GetGUID(GUID* guid) noexcept = 0;
    virtual HRESULT GetSource(BSTR* source) noexcept = 0;
    virtual HRESULT GetDescription(BSTR* description) noexcept = 0;
    virtual HRESULT GetHelpFile(BSTR* help_file) noexcept = 0;
    virtual HRESULT GetHelpContext(DWORD* help_context) noexcept = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID iid { 0x22F03340, 0x547D, 0x101B, { 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19 } };
    virtual HRESULT SetGUID(REFGUID guid) noexcept = 0;
    virtual HRESULT SetSource(LPOLESTR source) noexcept = 0;
    virtual HRESULT SetDescription(LPOLESTR description) noexcept = 0;
    virtual HRESULT SetHelpFile(LPOLESTR help_file) noexcept = 0;
    virtual HRESULT SetHelpContext(DWORD help_context) noexcept = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct IProvideClassInfo : IUnknown {
    static constexpr IID iid { 0xB196B283, 0xBAB4, 0x101A, { 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07 } };
    virtual HRESULT GetClassInfo(ITypeInfo** info) noexcept = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid { 0x00020404, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) noexcept = 0;
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) noexcept = 0;

protected:
    ~IEnumVARIANT() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::iid;
inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;
inline constexpr const IID& IID_IDispatch = IDispatch::iid;
inline constexpr const IID& IID_IPersist = IPersist::iid;
inline constexpr const IID& IID_IPersistFile = IPersistFile::iid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::iid;
inline constexpr const IID& IID_IErrorInfo = IErrorInfo::iid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr const IID& IID_IProvideClassInfo = IProvideClassInfo::iid;
inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::iid;

// Class contexts; every component here is in-process, so all contexts find it.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Storage modes for IPersistFile::Load.
constexpr DWORD STGM_READ = 0x0;

// What an in-process component library exports.
using DllGetClassObject_fn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNow_fn = HRESULT (*)();
using DllRegisterServer_fn = HRESULT (*)();

extern "C" {
// Joins the calling thread to the apartment; S_FALSE when it had joined already.
PLATFORM_API HRESULT CoInitialize(void* reserved);
PLATFORM_API void CoUninitialize();
// Finds the class under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 in the registry store, loads
// that library once per process and asks its DllGetClassObject. REGDB_E_CLASSNOTREG when the
// class is not registered, CO_E_DLLNOTFOUND when the library cannot be loaded, CO_E_ERRORINDLL
// when it lacks the entry point.
PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid, void** object);
PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// Unloads component libraries whose DllCanUnloadNow answers S_OK.
PLATFORM_API void CoFreeUnusedLibraries();
PLATFORM_API void* CoTaskMemAlloc(std::size_t size);
PLATFORM_API void* CoTaskMemRealloc(void* block, std::size_t size);
PLATFORM_API void CoTaskMemFree(void* block);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; returns the characters written with the
// terminator, or 0 when the buffer is shorter than 39.
PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// Parses the braced form, either case; E_INVALIDARG for anything else.
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);
}
