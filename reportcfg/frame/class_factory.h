// The class object of one creatable class. One exists per class for as long as the library is
// loaded; referencing it keeps the library loaded.
#pragma once

#include "frame/class_table.h"

namespace reportcfg {

class class_factory_t final : public IClassFactory {
public:
    explicit class_factory_t(const class_entry& entry) : entry(entry) { }

    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    // Counted in the module's live count; the object itself is never freed.
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
    HRESULT LockServer(BOOL lock) noexcept override;

    const class_entry& entry;
};

} // namespace reportcfg
