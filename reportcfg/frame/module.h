// The component library's module state: the count of live objects that decides when the library
// may be unloaded, the lock over the type information caches, and the debug trace channel.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "common/debug_stream.h"
#include "platform/com_ptr.h"
#include "platform/typeinfo.h"

namespace reportcfg {

class module_t {
public:
    static module_t& instance();

    // Live objects plus outstanding locks.
    void lock() noexcept { ++live_count; }
    void unlock() noexcept { --live_count; }
    long count() const noexcept { return live_count.load(); }

    // The type information of a dual interface, looked up once under the module lock and kept
    // until unload. When the type library or its entry cannot be loaded, E_NOTIMPL with error
    // information whose description gives the loader's reason (its description, else its code);
    // a failed lookup is retried on the next call.
    HRESULT type_info(REFIID iid, ITypeInfo** info);
    // Releases the cached type information in the order it was cached.
    void run_cleanup();

private:
    std::atomic<long> live_count { 0 };
    std::mutex cache_lock;
    std::vector<std::pair<IID, com_ptr<ITypeInfo>>> type_infos;
};

inline module_t& module() { return module_t::instance(); }

// Narrow trace lines of the component; writers end each line with "\n" and a flush.
debug_stream_t& trace();

} // namespace reportcfg
