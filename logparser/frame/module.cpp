/*
 * Holds the single module state and locates this library's file.
 */
#include "frame/module.h"

#include "platform/component_server.h"

namespace logparser {

module_t& module_t::instance()
{
    static module_t state;
    return state;
}

std::filesystem::path module_t::library_path() const
{
    // Passes the address of a function inside this library to library_path_of.
    return library_path_of(reinterpret_cast<const void*>(&module_t::instance));
}

} // namespace logparser
