// brimsvr [-u] LIBRARY: loads a component library and calls its DllRegisterServer (with -u its
// DllUnregisterServer), printing the result code. Exit codes: 0 success, 1 the library or its
// entry point cannot be loaded or the call failed, 2 a command line it cannot use.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/com.h"
#include "platform/registry_failure.h"
#include "program/program_info.h"

namespace {

constexpr program::usage_t usage {
    "brimsvr",
    "usage: brimsvr [-u] LIBRARY.so\n",
    "Registers a component library: loads it and calls its DllRegisterServer, which writes the\n"
    "library's classes into the registry store (BRIMVALE_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/brimvale/registry.db). Prints the result code.\n"
    "\n"
    "  -u         unregister instead: call DllUnregisterServer\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "LIBRARY is a file, named relative to the current folder or absolutely.\n"
    "Exit status: 0 success, 1 the library cannot be loaded or the call failed, 2 a wrong\n"
    "command line.\n",
};

std::string hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto answered = program::answer_help_or_version(usage, std::span(argv + 1, argv + argc)))
        return *answered;
    bool unregister = false;
    std::string library;
    for (int index = 1; index < argc; ++index) {
        std::string_view const argument = argv[index];
        if (argument == "-u" && !unregister)
            unregister = true;
        else if (argument == "-u")
            return program::usage_error(usage, "option -u given twice");
        else if (argument.starts_with("-"))
            return program::usage_error(usage, "unknown option " + std::string(argument));
        else if (!library.empty())
            return program::usage_error(usage, "one library at a time: " + std::string(argument));
        else
            library = argument;
    }
    if (library.empty())
        return program::usage_error(usage, "no library given");

    // The library is a file, named relative to the current folder or absolutely, never a name
    // for the loader to search: the registration must record the library the user meant.
    std::error_code error;
    auto const path = std::filesystem::absolute(library, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        return program::failure(usage.name, "cannot load " + library + ": no such library file");
    }
    // The handle stays open to the end of the process: the entry point runs code inside it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return program::failure(usage.name, "cannot load " + library + ": " + dlerror());
    }
    const char* const entry_name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto const entry = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, entry_name));
    if (!entry) {
        return program::failure(usage.name, library + " has no entry point " + entry_name);
    }

    // Registration code may use the object runtime, as it may under a registration tool anywhere.
    HRESULT const initialized = CoInitialize(nullptr);
    HRESULT const result = entry();
    if (SUCCEEDED(initialized))
        CoUninitialize();

    if (FAILED(result)) {
        // Registration writes the registry store; a store whose folder is missing is the likely
        // cause, and the component's general failure code cannot say so.
        std::string const missing = registry_store_missing_folder();
        return program::failure(usage.name,
            std::string(entry_name) + " in " + library + " failed: " + hex(result)
                + (missing.empty() ? "" : ": " + missing));
    }
    std::printf("%s in %s succeeded: %s\n", entry_name, library.c_str(), hex(result).c_str());
    return program::finish_output(usage.name, program::exit_success);
}
