// brimtlb: registers a type library description in the registry store, or removes it.
//
//   brimtlb register <file> [<help folder>]
//   brimtlb unregister <file>
//   brimtlb unregister {libid} <major>.<minor>
//
// Exit status 0 on success (removing a library that is not registered included), 1 on failure,
// 2 for a wrong command line (with its reason).
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "platform/typeinfo.h"
#include "program/program_info.h"

namespace {

constexpr program::usage_t usage {
    "brimtlb",
    "usage: brimtlb register FILE [HELP_FOLDER]\n"
    "       brimtlb unregister FILE\n"
    "       brimtlb unregister {LIBID} MAJOR.MINOR\n",
    "Registers a type library description in the registry store (BRIMVALE_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/brimvale/registry.db), so that dispatch clients find the interfaces it\n"
    "describes, or removes it, named by its file or by its identifier and version.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 success (removing a library that is not registered included), 1 failure,\n"
    "2 a wrong command line.\n",
};

// Appends the description of the pending error record, if one can be taken, after the code in
// eight lowercase hex digits, and returns program::failure's exit status.
int failure(const std::string& what, HRESULT hr)
{
    std::string reason;
    if (auto record = take_error_info())
        reason = ": " + to_utf8(record->description);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    return program::failure(usage.name, what + " failed (" + code + ")" + reason);
}

// Makes a name absolute against the current folder and resolves it as far as it exists, so the
// registration does not depend on where brimtlb ran; if that resolution fails, the plain absolute
// name is used.
std::string absolute(const std::string& file)
{
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
    return error ? std::filesystem::absolute(file).string() : path.string();
}

// The result comes back in hr; the pointer is only usable when hr succeeded.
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
    // The help folder is made absolute too; without one, RegisterTypeLib gets a null pointer
    // rather than an empty string.
    std::u16string help = help_dir ? to_utf16(absolute(help_dir)) : std::u16string();
    hr = RegisterTypeLib(library.get(), to_utf16(path).c_str(), help_dir ? help.c_str() : nullptr);
    if (FAILED(hr))
        return failure("registering " + path, hr);
    return 0;
}

int unregister(const GUID& guid, WORD major, WORD minor)
{
    // Locale 0 and SYS_WIN64 are fixed, so only that registration of the given version is removed.
    HRESULT hr = UnRegisterTypeLib(guid, major, minor, 0, SYS_WIN64);
    // A library that is not registered counts as success: a note goes to standard error and the
    // exit is 0. The version is printed in hex, so 10.1 shows as a.1.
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
    // Help and version are answered wherever they appear on the command line.
    if (auto answered = program::answer_help_or_version(usage, std::span(argv + 1, argv + argc)))
        return *answered;
    if (argc < 2)
        return program::usage_error(usage, "no command given");
    std::string command = argv[1];
    if (command != "register" && command != "unregister")
        return program::usage_error(usage, "unknown command '" + command + "'");
    if (argc < 3)
        return program::usage_error(usage, command + " needs a file");
    if (command == "register") {
        // register takes the file and one optional help folder, so argc is three or four.
        if (argc > 4)
            return program::usage_error(usage, "register takes a file and at most a help folder");
        return register_library(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    if (argc == 3) {
        HRESULT hr = S_OK;
        // Given only a file, the identifier and version are read from the library itself.
        auto library = load(absolute(argv[2]), hr);
        if (FAILED(hr))
            return failure("loading " + std::string(argv[2]), hr);
        TLIBATTR* attributes = nullptr;
        if (FAILED(hr = library->GetLibAttr(&attributes)))
            return failure("reading " + std::string(argv[2]), hr);
        // The attributes are copied before ReleaseTLibAttr, after which the pointer may not be
        // used.
        TLIBATTR attr = *attributes;
        library->ReleaseTLibAttr(attributes);
        return unregister(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum);
    }
    if (argc > 4)
        return program::usage_error(usage, "unregister takes a file, or a library identifier and its version");
    auto guid = parse_guid(argv[2]);
    if (!guid)
        return program::usage_error(usage, "not a library identifier: " + std::string(argv[2]));
    unsigned major = 0, minor = 0;
    char rest = 0;
    // Exactly two fields must match, and any trailing character is caught by %c: "1.0x" yields
    // three and "1" yields one, so both are refused. Parts above 0xFFFF are refused before the
    // narrowing casts.
    if (std::sscanf(argv[3], "%u.%u%c", &major, &minor, &rest) != 2 || major > 0xFFFF || minor > 0xFFFF)
        return program::usage_error(usage, "not a version MAJOR.MINOR: " + std::string(argv[3]));
    return unregister(*guid, static_cast<WORD>(major), static_cast<WORD>(minor));
}
