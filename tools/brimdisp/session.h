// One object, driven by statements that name its operations (the statement language is
// described with the program in the README and in brimdisp(1)):
//
//   count                          get a property (or call a method without arguments), print it
//   item(0).name                   call with arguments; follow objects with "."
//   p.report = "/tmp/weekly.xml"   put a property (an object value is put by reference)
//   set p = add("Weekly")          keep a result in a variable, used as $p or p at the start
//   set t = new TimeRange          create another object by class name or identifier
//   save "/tmp/profiles.xml"       save or load the object through IPersistFile
//
// Values are "quoted text" (\" and \\ escape), numbers, true, false, nothing, or $variable.
#pragma once

#include <map>
#include <string>

#include "platform/com_ptr.h"
#include "platform/variant.h"

class dispatch_session_t {
public:
    explicit dispatch_session_t(com_ptr<IDispatch> root)
        : root(std::move(root))
    {
    }

    // Runs one statement; its printed result, if any, without a line end. Throws com_error
    // (with the object's description) or std::runtime_error (for the statement's syntax).
    std::string run(const std::string& statement);

private:
    com_ptr<IDispatch> root;
    std::map<std::string, variant_t> variables;
};
