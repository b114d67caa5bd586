#include "frame/module.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace logparser {

module_t& module_t::instance()
{
    static module_t state;
    return state;
}

std::filesystem::path module_t::library_path() const
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&module_t::instance), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

} // namespace logparser
