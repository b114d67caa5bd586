// The parser library's module state: the count of live objects and server locks that decides
// when the library may be unloaded, and where the library file lies.
#pragma once

#include <atomic>
#include <filesystem>

namespace logparser {

class module_t {
public:
    static module_t& instance();

    void lock() noexcept { ++live_count; }
    void unlock() noexcept { --live_count; }
    long count() const noexcept { return live_count.load(); }

    // The full path of this library file.
    std::filesystem::path library_path() const;

private:
    std::atomic<long> live_count { 0 };
};

inline module_t& module()
{
    return module_t::instance();
}

} // namespace logparser
