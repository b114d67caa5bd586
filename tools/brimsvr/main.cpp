// brimsvr [-u] LIBRARY: loads a component library and calls its DllRegisterServer (with -u its
// DllUnregisterServer), printing the result code. Exit codes: 0 success, 1 the call failed,
// 2 a command line it cannot use, 3 the library or its entry point cannot be loaded.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace {

constexpr int exit_failed_call = 1;
constexpr int exit_usage = 2;
constexpr int exit_cannot_load = 3;

int usage()
{
    std::fputs("usage: brimsvr [-u] LIBRARY.so\n"
               "Calls DllRegisterServer of the library, or DllUnregisterServer with -u.\n",
        stderr);
    return exit_usage;
}

std::string hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    std::string library;
    for (int index = 1; index < argc; ++index) {
        std::string_view const argument = argv[index];
        if (argument == "-u" && !unregister)
            unregister = true;
        else if (!argument.starts_with("-") && library.empty())
            library = argument;
        else
            return usage();
    }
    if (library.empty())
        return usage();

    // The library is a file, named relative to the current folder or absolutely, never a name
    // for the loader to search: the registration must record the library the user meant.
    std::error_code error;
    auto const path = std::filesystem::absolute(library, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "brimsvr: cannot load %s: no such library file\n", library.c_str());
        return exit_cannot_load;
    }
    // The handle stays open to the end of the process: the entry point runs code inside it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "brimsvr: cannot load %s: %s\n", library.c_str(), dlerror());
        return exit_cannot_load;
    }
    const char* const entry_name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto const entry = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, entry_name));
    if (!entry) {
        std::fprintf(stderr, "brimsvr: %s has no entry point %s\n", library.c_str(), entry_name);
        return exit_cannot_load;
    }

    // Registration code may use the object runtime, as it may under a registration tool anywhere.
    HRESULT const initialized = CoInitialize(nullptr);
    HRESULT const result = entry();
    if (SUCCEEDED(initialized))
        CoUninitialize();

    if (FAILED(result)) {
        std::fprintf(stderr, "brimsvr: %s in %s failed: %s\n", entry_name, library.c_str(), hex(result).c_str());
        return exit_failed_call;
    }
    std::printf("%s in %s succeeded: %s\n", entry_name, library.c_str(), hex(result).c_str());
    return std::fflush(stdout) == 0 ? 0 : exit_failed_call;
}
