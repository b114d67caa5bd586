/*
 * Defines the table of creatable classes and the class object that makes their instances. Each
 * class_factory_t holds one table entry; CreateInstance calls that entry's create function and
 * queries the new object, while AddRef, Release and LockServer move the module's live count rather
 * than any count of the factory's own.
 */
#include "frame/class_factory.h"

#include "frame/module.h"
#include "logparser/logparser.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "reportcfg/classes.h"

namespace logparser {

std::span<const class_entry> class_table()
{
    // The array is static, so the returned span stays valid for the life of the program.
    static const class_entry entries[] = {
        { "LogParser", &CLSID_LogParser, &create_parser },
        { "ImportOptions", &CLSID_ImportOptions, &create_import_options },
    };
    return entries;
}

HRESULT class_factory_t::QueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::iid && iid != IClassFactory::iid)
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
}

// The returned counts are fixed because the factory is never freed; only the module count moves.
ULONG class_factory_t::AddRef() noexcept
{
    module().lock();
    return 2;
}

ULONG class_factory_t::Release() noexcept
{
    module().unlock();
    return 1;
}

HRESULT class_factory_t::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IUnknown* object = nullptr;
    // The create call runs inside guarded, and a failed result from it is returned with *out left
    // null.
    HRESULT hr = guarded("CreateInstance", IClassFactory::iid, [&] { object = entry.create(); });
    if (FAILED(hr))
        return hr;
    // The object starts with no references: a failed query leaves it to this holder to free.
    com_ptr<IUnknown> holder(object);
    return holder->QueryInterface(iid, out);
}

HRESULT class_factory_t::LockServer(BOOL lock) noexcept
{
    if (lock)
        module().lock();
    else
        module().unlock();
    return S_OK;
}

} // namespace logparser
