// brimtlb: registers a type library description in the registry store, or removes it.
//
//   brimtlb register <file> [<help folder>]
//   brimtlb unregister <file>
//   brimtlb unregister {libid} <major>.<minor>
//
// Exit status 0 on success (removing a library that is not registered included), 1 on failure,
// 2 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "platform/typeinfo.h"

namespace {

int usage()
{
    std::fputs("usage: brimtlb register <file> [<help folder>]\n"
               "       brimtlb unregister <file>\n"
               "       brimtlb unregister {libid} <major>.<minor>\n",
        stderr);
    return 2;
}

int failure(const std::string& what, HRESULT hr)
{
    std::string reason;
    if (auto record = take_error_info())
        reason = ": " + to_utf8(record->description);
    std::fprintf(stderr, "brimtlb: %s failed (0x%08x)%s\n", what.c_str(), static_cast<unsigned>(hr), reason.c_str());
    return 1;
}

std::string absolute(const std::string& file)
{
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
    return error ? std::filesystem::absolute(file).string() : path.string();
}

com_ptr<ITypeLib> load(const std::string& file, HRESULT& hr)
{
    com_ptr<ITypeLib> library;
    hr = LoadTypeLib(to_utf16(file).c_str(), library.put());
    return library;
}

int register_library(const std::string& file, const char* help_dir)
{
    std::string path = absolute(file);
    HRESULT hr = S_OK;
    auto library = load(path, hr);
    if (FAILED(hr))
        return failure("loading " + path, hr);
    std::u16string help = help_dir ? to_utf16(absolute(help_dir)) : std::u16string();
    hr = RegisterTypeLib(library.get(), to_utf16(path).c_str(), help_dir ? help.c_str() : nullptr);
    if (FAILED(hr))
        return failure("registering " + path, hr);
    return 0;
}

int unregister(const GUID& guid, WORD major, WORD minor)
{
    HRESULT hr = UnRegisterTypeLib(guid, major, minor, 0, SYS_WIN64);
    if (hr == TYPE_E_LIBNOTREGISTERED) {
        std::fprintf(stderr, "brimtlb: %s %x.%x is not registered\n", guid_to_string(guid).c_str(), major, minor);
        return 0;
    }
    if (FAILED(hr))
        return failure("removing " + guid_to_string(guid), hr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string command = argv[1];
    if (command == "register" && (argc == 3 || argc == 4))
        return register_library(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "unregister" && argc == 3) {
        HRESULT hr = S_OK;
        auto library = load(absolute(argv[2]), hr);
        if (FAILED(hr))
            return failure("loading " + std::string(argv[2]), hr);
        TLIBATTR* attributes = nullptr;
        if (FAILED(hr = library->GetLibAttr(&attributes)))
            return failure("reading " + std::string(argv[2]), hr);
        TLIBATTR attr = *attributes;
        library->ReleaseTLibAttr(attributes);
        return unregister(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum);
    }
    if (command == "unregister" && argc == 4) {
        auto guid = parse_guid(argv[2]);
        unsigned major = 0, minor = 0;
        char rest = 0;
        if (!guid || std::sscanf(argv[3], "%u.%u%c", &major, &minor, &rest) != 2 || major > 0xFFFF || minor > 0xFFFF)
            return usage();
        return unregister(*guid, static_cast<WORD>(major), static_cast<WORD>(minor));
    }
    return usage();
}
