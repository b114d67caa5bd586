// Registration of type libraries in the registry store, and finding them there again.
//
//   HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>            default: the library's name
//                                         \<locale>\linux           default: the description file
//                                         \FLAGS                    default: "0"
//                                         \HELPDIR                  default: the help folder
//   HKEY_CLASSES_ROOT\Interface\{iid}                            default: the interface's name
//                                  \TypeLib                       default: {libid}, "Version"
#include "com/typelib_registry.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/utf.h"
#include "platform/guid.h"
#include "win32/registry.h"
#include "win32/typeinfo.h"

namespace typelib {

namespace {

// Deleter for key_ptr, so every registry handle opened by open_key or write_text is closed when
// its key_ptr leaves scope.
struct key_close {
    void operator()(HKEY__* key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_close>;

// Opens a path under HKEY_CLASSES_ROOT for reading. Any failure, including a missing key, gives an
// empty key_ptr, so callers such as UnRegisterTypeLib use the result as an existence test.
key_ptr open_key(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key_ptr(key);
}

// Lists the immediate child key names of a path; a missing key gives an empty list. Enumeration
// stops at the first index that fails, which is both the normal end of the list and the outcome of
// any other error, such as a name that does not fit the 256-character buffer.
std::vector<std::string> sub_keys(const std::string& path)
{
    std::vector<std::string> names;
    key_ptr key = open_key(path);
    if (!key)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The size is reset on each pass because RegEnumKeyExA overwrites it with the name's
        // length, without the terminator, which the next emplace then uses.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

// Reads a REG_SZ value in two calls: the first asks only for the size in bytes, the second fills a
// buffer of that size. A missing key or value, a value of another type, or a failure in either
// call gives nullopt. A null value_name reads the key's default value.
std::optional<std::string> read_text(const std::string& path, const char* value_name)
{
    DWORD size = 0;
    if (RegGetValueA(HKEY_CLASSES_ROOT, path.c_str(), value_name, RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::string text(size, '\0');
    if (RegGetValueA(HKEY_CLASSES_ROOT, path.c_str(), value_name, RRF_RT_REG_SZ, nullptr, text.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // The size after the second call is the number of bytes copied, which counts the terminating
    // null. Trimming the trailing nulls makes a stored "abc" come back as three characters rather
    // than four.
    text.resize(size);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Creates the key, including any missing parent keys, then sets the value and returns the first
// failing status. The length passed is text.size() + 1, so the terminator is stored with the text.
LSTATUS write_text(const std::string& path, const char* value_name, const std::string& text)
{
    HKEY raw = nullptr;
    LSTATUS status = RegCreateKeyExA(
        HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    key_ptr key(raw);
    return RegSetValueExA(key.get(), value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>(text.size() + 1));
}

// Parses "major.minor" as two hexadecimal numbers. The trailing %c rejects any extra text: "1.0"
// gives two conversions and is accepted, "1.0.2" gives three and is rejected, and "FLAGS" stops
// after one.
std::optional<std::pair<unsigned, unsigned>> parse_version(const std::string& text)
{
    unsigned major = 0, minor = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%x.%x%c", &major, &minor, &rest) != 2)
        return std::nullopt;
    return std::pair { major, minor };
}

// Converts a BSTR to UTF-8; a null BSTR is read as the empty string.
std::string text_of(BSTR text)
{
    return to_utf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

std::string library_key(const GUID& guid)
{
    return "TypeLib\\" + guid_to_string(guid);
}

// Compares parsed values rather than text, so any two spellings that parse_guid maps to the same
// GUID match, and text that does not parse never matches.
bool same_guid_text(const std::string& text, const GUID& guid)
{
    auto parsed = parse_guid(text);
    return parsed && *parsed == guid;
}

// Removes the Interface keys that name this library and version.
void remove_interfaces(const GUID& guid, const std::string& version)
{
    std::vector<std::string> doomed;
    for (const std::string& name : sub_keys("Interface")) {
        std::string key = "Interface\\" + name + "\\TypeLib";
        auto owner = read_text(key, nullptr);
        auto owner_version = read_text(key, "Version");
        // An Interface key is removed only when its TypeLib default value names this library and
        // its Version value equals the version text exactly, so "1.a" does not match "1.A".
        if (owner && same_guid_text(*owner, guid) && owner_version && *owner_version == version)
            doomed.push_back("Interface\\" + name);
    }
    for (const std::string& key : doomed)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
}

} // namespace

// Writes both numbers in lowercase hexadecimal: major 1, minor 10 gives "1.a". Sixteen bytes
// always suffice, because the longest result is "ffff.ffff" plus its terminator.
std::string version_text(WORD major, WORD minor)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x.%x", major, minor);
    return text;
}

// Scans the library's version keys and skips names that do not parse as versions. With keys "1.0",
// "1.2", "1.5" and "2.0", a request for 1.1 returns "1.5", and a request for 1.6 returns none. The
// result is the key name as registered, not re-formatted.
std::optional<std::string> registered_version(const GUID& guid, WORD major, WORD minor)
{
    std::optional<std::string> best;
    unsigned best_minor = 0;
    for (const std::string& name : sub_keys(library_key(guid))) {
        auto version = parse_version(name);
        if (!version || version->first != major || version->second < minor)
            continue;
        // The comparison is strict, so among names that parse to the same version, such as "1.2"
        // and "1.02", the first one enumerated is kept.
        if (!best || version->second > best_minor) {
            best = name;
            best_minor = version->second;
        }
    }
    return best;
}

// Reads the default value of the locale's "linux" subkey. The locale is written in decimal, the
// same way RegisterTypeLib writes it with std::to_string.
std::optional<std::string> registered_path(const GUID& guid, const std::string& version, LCID locale)
{
    return read_text(library_key(guid) + "\\" + version + "\\" + std::to_string(locale) + "\\linux", nullptr);
}

} // namespace typelib

using namespace typelib;

// The SYSKIND argument is ignored. The only error returned is TYPE_E_LIBNOTREGISTERED, for a
// missing version key; deletion results are not checked, so the call returns S_OK even when that
// locale was never registered.
extern "C" HRESULT UnRegisterTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, SYSKIND)
{
    std::string version = version_text(major, minor);
    std::string version_key = library_key(guid) + "\\" + version;
    if (!open_key(version_key))
        return TYPE_E_LIBNOTREGISTERED;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (version_key + "\\" + std::to_string(locale)).c_str());
    // The version goes when no other locale keeps it; its interfaces go with it.
    bool other_locales = false;
    // Any child other than FLAGS and HELPDIR counts as another locale, so the version key survives
    // while one remains.
    for (const std::string& name : sub_keys(version_key))
        if (name != "FLAGS" && name != "HELPDIR")
            other_locales = true;
    if (!other_locales) {
        remove_interfaces(guid, version);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, version_key.c_str());
        // The library key itself goes only once it has no versions left.
        if (sub_keys(library_key(guid)).empty())
            RegDeleteKeyA(HKEY_CLASSES_ROOT, library_key(guid).c_str());
    }
    return S_OK;
}

// Writes the version key, the locale's file path, FLAGS and HELPDIR, then an Interface key for
// each interface or dispatch type. The path must be absolute; a null library or path gives
// E_INVALIDARG.
extern "C" HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir)
{
    if (!library || !full_path)
        return E_INVALIDARG;
    std::filesystem::path path(to_utf8(full_path));
    if (!path.is_absolute())
        return E_INVALIDARG;
    TLIBATTR* attributes = nullptr;
    if (HRESULT hr = library->GetLibAttr(&attributes); FAILED(hr))
        return hr;
    // The attributes are copied so they can be released at once; all later code reads only the
    // copy.
    TLIBATTR attr = *attributes;
    library->ReleaseTLibAttr(attributes);

    try {
        BSTR raw_name = nullptr;
        // The result of this call is not checked. On failure raw_name stays null, so the name
        // becomes empty.
        library->GetDocumentation(MEMBERID_NIL, &raw_name, nullptr, nullptr, nullptr);
        std::string name = text_of(raw_name);
        SysFreeString(raw_name);

        std::string version = version_text(attr.wMajorVerNum, attr.wMinorVerNum);
        std::string version_key = library_key(attr.guid) + "\\" + version;
        // Without help_dir, the help folder is the one holding the file: "/usr/lib/x.tlb" gives
        // "/usr/lib".
        std::string help = help_dir ? to_utf8(help_dir) : path.parent_path().string();
        // The && chain stops at the first failed write and leaves written false.
        bool written = write_text(version_key, nullptr, name) == ERROR_SUCCESS
            && write_text(version_key + "\\" + std::to_string(attr.lcid) + "\\linux", nullptr, path.string())
                == ERROR_SUCCESS
            && write_text(version_key + "\\FLAGS", nullptr, "0") == ERROR_SUCCESS
            && write_text(version_key + "\\HELPDIR", nullptr, help) == ERROR_SUCCESS;

        // Testing written in the loop condition stops the loop after the first failed interface
        // write.
        for (UINT index = 0; written && index < library->GetTypeInfoCount(); ++index) {
            TYPEKIND kind {};
            if (FAILED(library->GetTypeInfoType(index, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH))
                continue;
            ITypeInfo* info = nullptr;
            if (FAILED(library->GetTypeInfo(index, &info)))
                continue; // known by identity only: another library registers it
            TYPEATTR* type = nullptr;
            BSTR type_name = nullptr;
            // If either call fails, the type is skipped without changing written.
            if (SUCCEEDED(info->GetTypeAttr(&type))
                && SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &type_name, nullptr, nullptr, nullptr))) {
                std::string key = "Interface\\" + guid_to_string(type->guid);
                written = write_text(key, nullptr, text_of(type_name)) == ERROR_SUCCESS
                    && write_text(key + "\\TypeLib", nullptr, guid_to_string(attr.guid)) == ERROR_SUCCESS
                    && write_text(key + "\\TypeLib", "Version", version) == ERROR_SUCCESS;
            }
            // This cleanup runs whether or not the calls above succeeded; type is checked for null
            // before release.
            SysFreeString(type_name);
            if (type)
                info->ReleaseTypeAttr(type);
            info->Release();
        }
        // Rolls back through UnRegisterTypeLib, which removes this locale and, when no other
        // locale remains, the version key and its Interface keys.
        if (!written) {
            UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
            return TYPE_E_REGISTRYACCESS;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        // A std::bad_alloc from building strings is reported as E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
}
