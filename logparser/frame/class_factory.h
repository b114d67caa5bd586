// The class objects of the library's two creatable classes, the parser and its import options.
#pragma once

#include <span>

#include "platform/com.h"

namespace logparser {

struct class_entry {
    const char* name; // the class key's default value
    const CLSID* clsid;
    IUnknown* (*create)(); // a new object with no references yet; throws on failure
};

std::span<const class_entry> class_table();

IUnknown* create_parser();
IUnknown* create_import_options();

// One per class, made when the library loads and never freed. References on it count as
// server locks in the module's live count.
class class_factory_t final : public IClassFactory {
public:
    explicit class_factory_t(const class_entry& entry) noexcept
        : entry(entry)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
    HRESULT LockServer(BOOL lock) noexcept override;

    const class_entry& entry;
};

} // namespace logparser
