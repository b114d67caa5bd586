// The enumerator of the component's collections: it walks the owner's live list by position,
// handing out each item as a variant holding the item's automation interface.
//
// It keeps a counted reference on the collection that owns the list, so the list outlives it,
// and never copies the list: items added behind the position are reached, and after a removal
// it goes on by position in the changed list, never reading beyond its current end.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "frame/module.h"
#include "frame/module_count.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/interface_table.h"
#include "platform/oleauto.h"

namespace reportcfg {

// `Item` is a class of the component whose only automation interface is its main one.
template <class Item>
class stl_enumeration_t final : public IEnumVARIANT,
                                public ISupportErrorInfo,
                                public module_count<stl_enumeration_t<Item>> {
public:
    using list_t = std::vector<std::unique_ptr<Item>>;

    // A new enumerator with no references yet, positioned at the first item. `list` belongs to
    // `owner`, which the enumerator keeps alive.
    static stl_enumeration_t* create(IUnknown* owner, const list_t& list) { return new stl_enumeration_t(owner, list); }

    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        return query_table<entry<IUnknown, IEnumVARIANT>, entry<IEnumVARIANT>, entry<ISupportErrorInfo>>(
            this, iid, out);
    }
    ULONG AddRef() noexcept override { return this->add_reference(); }
    ULONG Release() noexcept override { return this->release_reference(); }

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) noexcept override
    {
        if (count > 0 && !items)
            return E_POINTER;
        std::size_t start = position;
        ULONG done = 0;
        try {
            for (; done < count && position < list.size(); ++done, ++position) {
                VariantInit(&items[done]);
                // The caller owns what it fetched: each item goes out counted.
                items[done].vt = VT_DISPATCH;
                items[done].pdispVal = com_ptr<IDispatch>(static_cast<IDispatch*>(list[position].get())).detach();
            }
        } catch (...) {
            for (ULONG filled = 0; filled < done; ++filled)
                VariantClear(&items[filled]);
            position = start;
            if (fetched)
                *fetched = 0;
            return E_FAIL;
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) noexcept override
    {
        position = std::min(list.size(), position + count);
        return S_OK;
    }
    HRESULT Reset() noexcept override
    {
        position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) noexcept override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        try {
            com_ptr<IEnumVARIANT> clone(create(owner.get(), list));
            *copy = clone.detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID) noexcept override { return S_OK; }

private:
    stl_enumeration_t(IUnknown* owner, const list_t& list)
        : owner(owner)
        , list(list)
    {
    }
    ~stl_enumeration_t() = default;
    friend class module_count<stl_enumeration_t>;

    com_ptr<IUnknown> owner;
    const list_t& list;
    std::size_t position { 0 };
};

} // namespace reportcfg
