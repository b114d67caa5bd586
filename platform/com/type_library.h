// The objects behind ITypeLib and ITypeInfo: a loaded description, shared read-only by the
// library object and every type information object taken from it.
#pragma once

#include <memory>

#include "com/typelib_description.h"
#include "platform/counted_object.h"
#include "win32/typeinfo.h"

namespace typelib {

using library_ptr = std::shared_ptr<const library_t>;

class type_library_t final : public counted_object<ITypeLib> {
public:
    explicit type_library_t(library_ptr library)
        : counted_object(1)
        , library(std::move(library))
    {
    }

    UINT GetTypeInfoCount() noexcept override;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) noexcept override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept override;
    HRESULT GetLibAttr(TLIBATTR** attributes) noexcept override;
    HRESULT GetTypeComp(ITypeComp** comp) noexcept override;
    HRESULT GetDocumentation(
        INT index, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept override;
    HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) noexcept override;
    HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) noexcept override;
    void ReleaseTLibAttr(TLIBATTR* attributes) noexcept override;

private:
    ~type_library_t() override = default;

    library_ptr library;
};

// The type information of one interface or class of a library. Starts with one reference.
class type_info_t final : public counted_object<ITypeInfo> {
public:
    type_info_t(library_ptr library, int index)
        : counted_object(1)
        , library(std::move(library))
        , index(index)
    {
    }

    HRESULT GetTypeAttr(TYPEATTR** attributes) noexcept override;
    HRESULT GetTypeComp(ITypeComp** comp) noexcept override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** description) noexcept override;
    HRESULT GetVarDesc(UINT index, VARDESC** description) noexcept override;
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) noexcept override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* type) noexcept override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) noexcept override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept override;
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
        UINT* arg_error) noexcept override;
    HRESULT GetDocumentation(
        MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) noexcept override;
    HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll_name, BSTR* name, WORD* ordinal) noexcept override;
    HRESULT GetRefTypeInfo(HREFTYPE type, ITypeInfo** info) noexcept override;
    HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, void** address) noexcept override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override;
    HRESULT GetMops(MEMBERID id, BSTR* mops) noexcept override;
    HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) noexcept override;
    void ReleaseTypeAttr(TYPEATTR* attributes) noexcept override;
    void ReleaseFuncDesc(FUNCDESC* description) noexcept override;
    void ReleaseVarDesc(VARDESC* description) noexcept override;

private:
    ~type_info_t() override = default;
    const type_t& type() const { return library->types[index]; }
    const member_t* find_member(MEMBERID id) const;

    library_ptr library;
    int index;
};

// Calls the operation through the instance's vtable, converting the dispatch arguments to the
// operation's parameter types and its result back to a variant. A failed call gives
// DISP_E_EXCEPTION with `exception` filled from the thread's error information; without an
// exception place the operation's own code is returned and its error information stays.
HRESULT invoke_member(void* instance, const member_t& member, const DISPPARAMS& params, VARIANT* result,
    EXCEPINFO* exception, UINT* arg_error) noexcept;

} // namespace typelib
