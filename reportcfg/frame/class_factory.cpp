/*
 * Serves as the class object for one creatable class. CreateInstance builds a new object through
 * the class_entry it was given and hands back the interface the caller asked for. AddRef, Release
 * and LockServer only move the module's live count, so holding the factory keeps the library
 * loaded.
 */
#include "frame/class_factory.h"

#include "frame/module.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "platform/interface_table.h"

namespace reportcfg {

HRESULT class_factory_t::QueryInterface(REFIID iid, void** out) noexcept
{
    return query_table<::entry<IUnknown, IClassFactory>, ::entry<IClassFactory>>(this, iid, out);
}

ULONG class_factory_t::AddRef() noexcept
{
    module().lock();
    // The returned counts are fixed values; only the module count actually changes.
    return 2;
}

ULONG class_factory_t::Release() noexcept
{
    module().unlock();
    return 1;
}

HRESULT class_factory_t::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IUnknown* object = nullptr;
    try {
        // A creation function that throws becomes an error reported with a source naming the
        // requested interface's identifier.
        object = entry.create();
    } catch (...) {
        std::string source = "ClassFactory.CreateInstance(" + guid_to_lower_string(iid) + ")";
        return report_exception(source.c_str(), IUnknown::iid);
    }
    // Holding a reference while asking means an object whose query failed is destroyed at once.
    com_ptr<IUnknown> holder(object);
    return object->QueryInterface(iid, out);
}

HRESULT class_factory_t::LockServer(BOOL lock) noexcept
{
    if (lock)
        module().lock();
    else
        module().unlock();
    return S_OK;
}

} // namespace reportcfg
