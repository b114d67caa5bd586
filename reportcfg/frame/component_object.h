// The frame every class of the component stands on: reference counting tied to the module's
// live count, QueryInterface over the class's interfaces, the dispatch operations of its dual
// interface served from the type library, error-information support and class information.
//
//   class time_range_t final
//       : public component_object<time_range_t, ITimeRange, IPersistXML, IProvideClassInfo, ISupportErrorInfo> {
//   public:
//       static constexpr const CLSID& clsid = CLSID_TimeRange;
//       ...
//   };
//
// Objects start with no references. The first AddRef counts the object as live in the module;
// the Release that brings the count to 0 destroys it and then gives up the live count. A class
// whose objects delegate their counting to an owner defines add_ref_impl and release_impl.
#pragma once

#include <atomic>
#include <type_traits>

#include "frame/module.h"
#include "frame/module_count.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"

namespace reportcfg {

template <class Derived, class Main, class... Others>
class component_object : public Main, public Others..., public module_count<Derived> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        void* found = nullptr;
        if (iid == IUnknown::iid || iid == IDispatch::iid || iid == Main::iid)
            found = static_cast<Main*>(this);
        else
            found = derived().find_interface(iid);
        if (!found)
            ((found = found ? found : match<Others>(iid)), ...);
        if (!found)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(found)->AddRef();
        *out = found;
        return S_OK;
    }
    ULONG AddRef() noexcept override { return derived().add_ref_impl(); }
    ULONG Release() noexcept override { return derived().release_impl(); }

    // IDispatch of the dual interface, through the type library.
    HRESULT GetTypeInfoCount(UINT* count) noexcept override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        return module().type_info(Main::iid, info);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override
    {
        com_ptr<ITypeInfo> info;
        if (HRESULT hr = module().type_info(Main::iid, info.put()); FAILED(hr))
            return hr;
        return info->GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* arg_error) noexcept override
    {
        com_ptr<ITypeInfo> info;
        if (HRESULT hr = module().type_info(Main::iid, info.put()); FAILED(hr))
            return hr;
        return info->Invoke(static_cast<Main*>(this), id, flags, params, result, exception, arg_error);
    }

    // ISupportErrorInfo, when the class lists it: every interface reports error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID) noexcept { return S_OK; }

    // IProvideClassInfo, when the class lists it: loads the type library afresh each time.
    HRESULT GetClassInfo(ITypeInfo** info) noexcept
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        com_ptr<ITypeLib> library;
        if (HRESULT hr = LoadRegTypeLib(LIBID_QuorvikLib, QuorvikLib_major, QuorvikLib_minor, 0, library.put());
            FAILED(hr))
            return hr;
        return library->GetTypeInfoOfGuid(Derived::clsid, info);
    }

    // Self-counting; classes counted by an owner hide these two.
    ULONG add_ref_impl() noexcept { return this->add_reference(); }
    ULONG release_impl() noexcept { return this->release_reference(); }

    // Interfaces a class answers beyond its listed ones (the base of its main interface).
    void* find_interface(REFIID) noexcept { return nullptr; }

protected:
    component_object() = default;
    virtual ~component_object() = default;

private:
    Derived& derived() noexcept { return static_cast<Derived&>(*this); }

    template <class I>
    void* match(REFIID iid) noexcept
    {
        if (iid == I::iid)
            return static_cast<I*>(this);
        if constexpr (std::is_base_of_v<IPersist, I>)
            if (iid == IPersist::iid)
                return static_cast<IPersist*>(static_cast<I*>(this));
        return nullptr;
    }

};

} // namespace reportcfg
