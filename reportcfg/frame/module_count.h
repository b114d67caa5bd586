// The reference count of the component's objects, its collections' enumerators included: the
// first reference counts the object as live in the module (so the library is not unloaded under
// it), and the release that brings the count to 0 destroys the object and then gives up that
// live count. Destructors are noexcept: a failure while destroying ends the process rather than
// leaving a half-destroyed object that a caller could still reach.
#pragma once

#include <atomic>

#include "frame/module.h"
#include "win32/com.h"

namespace reportcfg {

template <class Derived>
class module_count {
public:
    ULONG add_reference() noexcept
    {
        ULONG count = ++references;
        if (count == 1)
            module().lock();
        return count;
    }
    ULONG release_reference() noexcept
    {
        ULONG count = --references;
        if (count == 0) {
            delete static_cast<Derived*>(this);
            module().unlock();
        }
        return count;
    }

protected:
    module_count() = default;
    ~module_count() = default;

private:
    std::atomic<ULONG> references { 0 };
};

} // namespace reportcfg
