/*
 * Prepares each fuzz target process: set_up makes a private folder under the temp directory,
 * points the registry store at a file in it, answers message boxes, starts COM, registers each
 * named component library and then the type library under the repository's root. scratch and
 * write_input work inside that folder, so set_up must run before them; until then the folder path
 * is empty. fail prints its message and aborts, and set_up uses it for every step that cannot go
 * wrong in a sound build.
 */
#include "fuzz_support.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/utf.h"
#include "platform/com_ptr.h"
#include "platform/registry_key.h"
#include "platform/window.h"
#include "win32/com.h"
#include "win32/typeinfo.h"

namespace fuzz {

namespace {

// Empty until set_up stores the folder mkdtemp made.
std::filesystem::path folder;

void remove_scratch()
{
    std::error_code ignored;
    // Errors are ignored: at exit nothing is left to report to.
    std::filesystem::remove_all(folder, ignored);
}

// Chart errors and the like arrive for most inputs: answering them silently keeps the run fast.
int quiet_message_box(HWND, LPCSTR, LPCSTR, UINT, void*)
{
    return IDOK;
}

void register_library(const char* library)
{
    auto path = std::filesystem::path(BRIMVALE_FUZZ_LIBRARY_DIR) / library;
    // RTLD_NOW resolves every symbol at load, so a library with a missing symbol fails here, with
    // dlerror's reason, rather than mid-run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail(std::string("cannot load ") + path.string() + ": " + dlerror());
    auto entry = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, "DllRegisterServer"));
    if (!entry || entry() != S_OK)
        fail("cannot register " + path.string());
    // The handle stays open: the runtime loads the same library by the same path later.
}

} // namespace

void set_up(std::initializer_list<const char*> libraries)
{
    // mkdtemp replaces the six X's in place, so after success the string holds the made folder's
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        fail("cannot make a scratch folder");
    folder = pattern;
    std::atexit(remove_scratch);
    // Set before any library registers or the root key is written, so those entries go to the
    // store in the scratch folder.
    setenv("BRIMVALE_REGISTRY", (folder / "registry.db").c_str(), 1);
    unsetenv("BRIMVALE_DEBUG");
    SetMessageBoxHook(&quiet_message_box, nullptr, nullptr);
    CoInitialize(nullptr);
    for (const char* library : libraries)
        register_library(library);
    auto root = std::string(BRIMVALE_FUZZ_SOURCE_DIR) + "/root";
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer").write_string("RootDirectory", root);
    // Dispatch by name needs the registered type library.
    auto type_library = to_utf16(root + "/QuorvikLib.tlb.txt");
    com_ptr<ITypeLib> library;
    if (FAILED(LoadTypeLib(type_library.c_str(), library.put()))
        || FAILED(RegisterTypeLib(library.get(), type_library.c_str(), nullptr)))
        fail("cannot register the type library");
}

const std::filesystem::path& scratch()
{
    return folder;
}

std::filesystem::path write_input(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    auto path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed write also shows in flush, so an input that could not be written stops the run
    // instead of being fuzzed as a shorter file.
    if (!out.flush())
        fail("cannot write " + path.string());
    return path;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "fuzz: %s\n", message.c_str());
    // abort rather than exit, so the fuzzer records the input as a crash.
    std::abort();
}

} // namespace fuzz
