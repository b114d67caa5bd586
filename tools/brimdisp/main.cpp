// brimdisp: creates a class by identifier and runs statements against it through IDispatch,
// from the command line or, when none is given there, one per line from standard input.
//
//   brimdisp {CD543417-83A2-4DF0-A785-D39DECC31EA6} 'set p = add("Weekly")'
//            'p.report = "/tmp/w.xml"' 'save "/tmp/profiles.xml"' 'item(0).report'
//
// Each result is printed on its own line. The first failing statement ends the run with exit
// status 1 and its description on standard error; a wrong command line gives exit status 2.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "session.h"

namespace {

int run(dispatch_session_t& session, const std::string& statement)
{
    try {
        std::string printed = session.run(statement);
        if (!printed.empty())
            std::cout << printed << std::endl;
        return 0;
    } catch (const com_error& error) {
        std::string text = to_utf8(error.record().description);
        std::string source = to_utf8(error.record().source);
        std::fprintf(stderr, "brimdisp: %s: %s%s%s%s (0x%08x)\n", statement.c_str(),
            text.empty() ? "failed" : text.c_str(), source.empty() ? "" : " [", source.c_str(),
            source.empty() ? "" : "]", static_cast<unsigned>(error.code()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brimdisp: %s: %s\n", statement.c_str(), error.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    auto clsid = argc >= 2 ? parse_guid(argv[1]) : std::nullopt;
    if (!clsid) {
        std::fputs("usage: brimdisp {class identifier} [statement ...]\n", stderr);
        return 2;
    }
    CoInitialize(nullptr);
    int status = 0;
    {
        com_ptr<IDispatch> object;
        if (HRESULT hr = CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IDispatch, object.put_void()); FAILED(hr)) {
            std::fprintf(stderr, "brimdisp: cannot create %s (0x%08x)\n", argv[1], static_cast<unsigned>(hr));
            CoUninitialize();
            return 1;
        }
        dispatch_session_t session(object);
        if (argc > 2) {
            for (int i = 2; i < argc && status == 0; ++i)
                status = run(session, argv[i]);
        } else {
            std::string line;
            while (status == 0 && std::getline(std::cin, line))
                if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
                    status = run(session, line);
        }
    }
    CoUninitialize();
    return status;
}
