// The reference counting every object of the library shares: a count of its own, and a place in
// the module's live count from construction to destruction, so the library stays loaded while
// any object lives. QueryInterface is each class's own (an interface table).
//
//   class import_options_t final : public com_object<IImportOptions, IPersistXML, ISupportErrorInfo> { ... };
#pragma once

#include <atomic>

#include "frame/module.h"
#include "platform/com.h"

namespace logparser {

template <class... Interfaces> class com_object : public Interfaces... {
public:
    ULONG AddRef() noexcept override { return ++references; }
    ULONG Release() noexcept override
    {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Objects start with no references; the maker's QueryInterface gives the first.
    com_object() noexcept { module().lock(); }
    virtual ~com_object() { module().unlock(); }

private:
    std::atomic<ULONG> references { 0 };
};

} // namespace logparser
