// The brimdisp statement reader against a Profiles object: each line of the input is one
// statement. Errors are expected; a crash, a hang or undefined behaviour is not.
//
// Statements can save and load files by name and a profile's reports folder can remove files.
// Inputs that could reach a file are skipped: those naming save, load or reports (in any case,
// as dispatch matches names) or holding a "/". The profiles file has a fuzz target of its own.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/com_error.h"
#include "reportcfg/classes.h"
#include "session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up({ "libreportcfg.so" });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string lower(input);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* unsafe : { "/", "save", "load", "reports" })
        if (lower.find(unsafe) != std::string::npos)
            return 0;
    com_ptr<IDispatch> root;
    if (FAILED(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IID_IDispatch, root.put_void())))
        fuzz::fail("cannot create the Profiles object");
    dispatch_session_t session(root);
    while (!input.empty()) {
        auto end = input.find('\n');
        std::string statement(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        try {
            session.run(statement);
        } catch (const std::exception&) {
            // com_error and syntax errors are the reader's answers to bad statements.
        }
    }
    take_error_info();
    return 0;
}
