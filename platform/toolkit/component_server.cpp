/*
 * Registers and unregisters in-process component classes under HKEY_CLASSES_ROOT, each under a key
 * built from its class GUID. register_component_server finds the path of the loaded library that
 * contains a given address and writes each class's server, threading model, optional type library
 * and name. On any exception it removes the classes in the list again and turns the exception into
 * an HRESULT. report_creation_failure reports a failed object creation as error info that names
 * the requested interface.
 */
#include "platform/component_server.h"

#include <dlfcn.h>

#include <string>

#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/registry_key.h"

namespace {

std::string class_key(const component_class& entry)
{
    return "CLSID\\" + guid_to_string(*entry.clsid);
}

} // namespace

std::filesystem::path library_path_of(const void* address)
{
    // dladdr names the shared object whose mapping contains the address; a zero return or a
    // missing file name gives an empty path.
    Dl_info info {};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    std::error_code error;
    // canonical resolves symbolic links and relative parts; if it fails, the raw name from dladdr
    // is returned instead of throwing.
    auto resolved = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path(info.dli_fname) : resolved;
}

void register_component_classes(
    std::span<const component_class> classes, const std::string& library, const char* type_library)
{
    for (auto const& entry : classes) {
        std::string key = class_key(entry);
        auto server = registry_key_t::create(HKEY_CLASSES_ROOT, key + "\\InprocServer32");
        server.write_string("", library);
        server.write_string("ThreadingModel", "Apartment");
        if (type_library)
            registry_key_t::create(HKEY_CLASSES_ROOT, key + "\\TypeLib").write_string("", type_library);
        // The class name becomes the default value of the class key itself, written after its
        // InprocServer32 and TypeLib subkeys.
        registry_key_t::create(HKEY_CLASSES_ROOT, key).write_string("", entry.name);
    }
}

void unregister_component_classes(std::span<const component_class> classes) noexcept
{
    for (auto const& entry : classes) {
        try {
            // Each class is removed on its own and its failure is swallowed, so the rest are still
            // removed; a key that is not there is not an error.
            delete_registry_tree(HKEY_CLASSES_ROOT, class_key(entry));
        } catch (const std::exception&) {
        }
    }
}

HRESULT register_component_server(std::span<const component_class> classes, const void* address,
    const char* type_library, std::ostream& trace) noexcept
{
    try {
        register_component_classes(classes, library_path_of(address).string(), type_library);
        return S_OK;
    } catch (const com_error& error) {
        // Every class in the list is removed, including those already written before the throw.
        unregister_component_classes(classes);
        error_record record = error.record();
        // The record is reported with its source cleared and its interface set to GUID_NULL.
        record.source.clear();
        record.iid = GUID_NULL;
        set_error_info(record);
        return error.code();
    } catch (const std::exception& error) {
        unregister_component_classes(classes);
        try {
            // Writing the message can throw as well; that is swallowed so the function stays
            // noexcept.
            trace << error.what() << "\n" << std::flush;
        } catch (...) {
        }
        return E_FAIL;
    } catch (...) {
        unregister_component_classes(classes);
        return E_FAIL;
    }
}

HRESULT report_creation_failure(REFIID iid) noexcept
{
    try {
        std::string source = "ClassFactory.CreateInstance(" + guid_to_lower_string(iid) + ")";
        return report_exception(source.c_str(), IUnknown::iid);
    } catch (...) {
        // If building the detailed source text throws, the error is reported under the bare source
        // name.
        return report_exception("ClassFactory.CreateInstance", IUnknown::iid);
    }
}
