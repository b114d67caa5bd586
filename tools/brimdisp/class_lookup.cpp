/*
 * Resolves a class name in three tries: braced text parsed as a GUID, then the default value of
 * the ProgID's CLSID key, then a case-insensitive search for a coclass of that name in every
 * registered type library version. create_object makes an IDispatch object of the result through
 * CoCreateInstance and rewords the usual failures into messages that say how to register.
 */
#include "class_lookup.h"

#include <strings.h>

#include <cstdio>
#include <optional>

#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/registry_key.h"
#include "platform/typeinfo.h"

namespace {

std::optional<CLSID> class_of_prog_id(const std::string& name)
{
    try {
        // A missing key or a missing default value (the empty name given to find_string) both end
        // in nullopt.
        auto key = registry_key_t::open_if_exists(HKEY_CLASSES_ROOT, name + "\\CLSID");
        if (auto text = key ? key->find_string("") : std::nullopt)
            return parse_guid(*text);
    } catch (const std::exception&) {
        // A name the store cannot take as a key is no ProgID.
    }
    return std::nullopt;
}

std::string name_of(ITypeInfo* info)
{
    bstr_t name;
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)))
        return {};
    return to_utf8(name.view());
}

std::optional<CLSID> coclass_in(ITypeLib* library, const std::string& name)
{
    // Coclasses are matched by their documented name, and the first match in index order wins.
    for (UINT index = 0; index < library->GetTypeInfoCount(); ++index) {
        TYPEKIND kind {};
        com_ptr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfoType(index, &kind)) || kind != TKIND_COCLASS
            || FAILED(library->GetTypeInfo(index, info.put())))
            continue;
        if (strcasecmp(name_of(info.get()).c_str(), name.c_str()) != 0)
            continue;
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes)))
            continue;
        CLSID found = attributes->guid;
        // The guid is copied out before ReleaseTypeAttr frees the attributes.
        info->ReleaseTypeAttr(attributes);
        return found;
    }
    return std::nullopt;
}

// Every registered version of every registered type library, as the type library registration
// writes them: the keys <major>.<minor> (hexadecimal) under HKEY_CLASSES_ROOT\TypeLib\{libid}.
std::optional<CLSID> class_in_type_libraries(const std::string& name)
{
    auto libraries = registry_key_t::open_if_exists(HKEY_CLASSES_ROOT, "TypeLib");
    if (!libraries)
        return std::nullopt;
    for (auto const& libid : libraries->sub_key_names()) {
        auto guid = parse_guid(libid);
        auto versions = registry_key_t::open_if_exists(libraries->get(), libid);
        if (!guid || !versions)
            continue;
        for (auto const& version : versions->sub_key_names()) {
            unsigned major = 0, minor = 0;
            // Version keys are hexadecimal, so a key "1.a" loads version 1.10; keys not in
            // major.minor form are skipped.
            if (std::sscanf(version.c_str(), "%x.%x", &major, &minor) != 2)
                continue;
            com_ptr<ITypeLib> library;
            // A library that fails to load is skipped, so one broken registration does not hide a
            // class in another.
            if (FAILED(LoadRegTypeLib(*guid, static_cast<WORD>(major), static_cast<WORD>(minor), 0, library.put())))
                continue;
            if (auto found = coclass_in(library.get(), name))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

CLSID find_class(const std::string& name)
{
    // A leading brace commits to the identifier form: a malformed GUID throws here instead of
    // falling back to the ProgID or type library search.
    if (name.starts_with("{")) {
        if (auto clsid = parse_guid(name))
            return *clsid;
        throw com_error(E_INVALIDARG, "not a class identifier: " + name);
    }
    if (auto clsid = class_of_prog_id(name))
        return *clsid;
    if (auto clsid = class_in_type_libraries(name))
        return *clsid;
    throw com_error(REGDB_E_CLASSNOTREG,
        "no class named " + name
            + ": no ProgID of that name in the registry store and no class of that name in a registered type "
              "library (register the type library with: brimtlb register FILE)");
}

com_ptr<IDispatch> create_object(const std::string& name)
{
    CLSID clsid = find_class(name);
    com_ptr<IDispatch> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.put_void());
    // REGDB_E_CLASSNOTREG here means the name did resolve to a CLSID, but no server is registered
    // for it.
    if (hr == REGDB_E_CLASSNOTREG)
        throw com_error(hr,
            "cannot create " + name + ": class " + guid_to_string(clsid)
                + " is not registered (register the library that holds it with: brimsvr LIBRARY.so)");
    if (hr == E_NOINTERFACE)
        throw com_error(hr, "cannot create " + name + ": its objects cannot be called by name (no IDispatch)");
    if (FAILED(hr)) {
        // For any other failure, the error record the server left, if any, supplies a reason to
        // add after the name.
        auto record = take_error_info();
        std::string reason = record ? to_utf8(record->description) : std::string();
        throw com_error(hr, "cannot create " + name + (reason.empty() ? std::string() : ": " + reason));
    }
    return object;
}
