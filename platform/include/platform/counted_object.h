// The IUnknown of a small object that counts its own references: QueryInterface answers
// IUnknown and each listed interface, and the Release that brings the count to zero deletes
// the object. Derived classes declare their destructor private or protected and befriend
// nothing: deletion goes through the virtual destructor here.
//
//   class error_info_t final : public counted_object<IErrorInfo, ICreateErrorInfo> { ... };
#pragma once

#include <atomic>

#include "win32/com.h"

template <class First, class... Rest>
class counted_object : public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        void* found = iid == IUnknown::iid || iid == First::iid ? static_cast<First*>(this) : nullptr;
        ((found = found ? found : (iid == Rest::iid ? static_cast<void*>(static_cast<Rest*>(this)) : nullptr)), ...);
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        *out = found;
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++references; }
    ULONG Release() noexcept override
    {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Objects handed out at once by their maker start with the reference the maker gives away.
    explicit counted_object(ULONG initial_references = 0) noexcept : references(initial_references) { }
    virtual ~counted_object() = default;

private:
    std::atomic<ULONG> references;
};
