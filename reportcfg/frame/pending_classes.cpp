// Weak stand-ins for the creation functions: a class listed in the table whose implementation
// is not linked into the library fails to create with E_NOTIMPL and a description that says so.
// A class's own creation function, defined beside it, replaces its stand-in.
#include "frame/class_table.h"
#include "platform/com_error.h"

namespace reportcfg {

namespace {

[[noreturn]] IUnknown* not_built(const char* name)
{
    throw com_error(E_NOTIMPL, std::string(name) + " is not available in this build");
}

} // namespace


} // namespace reportcfg
