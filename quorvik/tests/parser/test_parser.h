// Control of the test parser library (libquorvik_parser_probe.so): a component registered under
// the log parser's class identifier whose Parse runs what the test asks for. Tests reach these
// functions through dlopen/dlsym of the same library the runtime loads.
#pragma once

#include "logparser/logparser.h"
#include "reportcfg/iprofiles.h"

// What Parse does: called with the subscribed sink (null when none) and the profile; its result
// is Parse's. The thread's error information is left as the action leaves it.
using test_parse_action = HRESULT (*)(IDispatch* sink, IProfile* profile, void* context);

enum test_parser_flags : int {
    test_parser_no_connection_points = 1, // QueryInterface refuses IConnectionPointContainer
    test_parser_no_error_info = 2, // InterfaceSupportsErrorInfo answers S_FALSE
};

extern "C" {
using test_parser_configure_fn = void (*)(test_parse_action action, void* context, int flags);
// The number of sinks subscribed now.
using test_parser_sinks_fn = int (*)();
}
