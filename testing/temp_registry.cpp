/*
 * Gives each test a private registry file and data folder under a randomly named temporary folder,
 * by pointing BRIMVALE_REGISTRY and XDG_DATA_HOME at them. The earlier values are saved, and the
 * destructor restores them before deleting the folder. Each library is loaded from the build's lib
 * folder with dlopen and its DllRegisterServer export is called.
 */
#include "testing/temp_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "win32/com.h"

std::filesystem::path build_library(const char* library)
{
    const char* build = std::getenv("BRIMVALE_BUILD_DIR");
    return std::filesystem::path(build ? build : BRIMVALE_DEFAULT_BUILD_DIR) / "lib" / library;
}

std::filesystem::path source_path(const std::string& relative)
{
    const char* source = std::getenv("BRIMVALE_SOURCE_DIR");
    return std::filesystem::path(source ? source : BRIMVALE_DEFAULT_SOURCE_DIR) / relative;
}

temp_registry::temp_registry(std::initializer_list<const char*> libraries)
{
    std::random_device random;
    // A random suffix keeps test programs that run at the same time apart; create_directories also
    // succeeds when the folder already exists.
    folder = std::filesystem::temp_directory_path() / ("brimvale-test-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    file = folder / "registry.db";
    // had_previous tells an unset variable from an empty one, so the destructor can unset the
    // variable rather than set it to empty text.
    if (const char* old = std::getenv("BRIMVALE_REGISTRY")) {
        previous = old;
        had_previous = true;
    }
    setenv("BRIMVALE_REGISTRY", file.c_str(), 1);
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        previous_data = old;
        had_previous_data = true;
    }
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    for (const char* library : libraries)
        register_library(library);
}

temp_registry::~temp_registry()
{
    if (had_previous)
        setenv("BRIMVALE_REGISTRY", previous.c_str(), 1);
    else
        unsetenv("BRIMVALE_REGISTRY");
    if (had_previous_data)
        setenv("XDG_DATA_HOME", previous_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void temp_registry::register_library(const char* library)
{
    auto path = build_library(library);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // ASSERT_NE returns from this void function on failure, so a library that fails to load is
    // never searched for DllRegisterServer.
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry(), S_OK) << "registering " << path;
    // The handle stays open: the runtime loads the same library by the same path later.
}
