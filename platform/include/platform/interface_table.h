// QueryInterface by table: each entry answers one interface identifier with a cast of the object.
//
//   return query_table<entry<IUnknown, ITimeRange>, entry<IDispatch, ITimeRange>, entry<ITimeRange>,
//                      entry<IPersist, IPersistXML>, entry<IPersistXML>>(this, iid, out);
#pragma once

#include "win32/com.h"

// Answers I::iid with the object seen as I, reached through Via when I is an ambiguous base.
template <class I, class Via = I>
struct entry {
    template <class Self>
    static void* match(Self* self, REFIID iid) noexcept
    {
        return iid == I::iid ? static_cast<void*>(static_cast<I*>(static_cast<Via*>(self))) : nullptr;
    }
};

// A missing result place gives E_POINTER; an identifier no entry answers gives E_NOINTERFACE.
// A found interface is given with a new reference.
template <class... Entries, class Self>
HRESULT query_table(Self* self, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    void* found = nullptr;
    ((found = found ? found : Entries::match(self, iid)), ...);
    if (!found)
        return E_NOINTERFACE;
    // Every interface derives from IUnknown alone, so its IUnknown sits at its own address.
    static_cast<IUnknown*>(found)->AddRef();
    *out = found;
    return S_OK;
}
