// The contents of a type library description file: the library, its interfaces with their
// operations (dispatch identifier, kind, vtable slot, parameters) and its classes.
//
// The file is line-based text; "#" starts a comment, blank lines are ignored:
//
//   library QuorvikLib {9BF6492B-9CCD-43EA-B3EE-DEDCE532B95B} 1.0
//
//   interface IFormatOptions {BAA5DBE0-BBA7-44AD-AADB-E7295FC60427}
//       put     format      dispid=1  slot=7   (in long format)
//       get     format      dispid=1  slot=8   (retval long format)
//   end
//   interface IHtmlFormatOptions {BAA5DBE1-BBA7-44AD-AADB-E7295FC60427} extends IFormatOptions
//       ...
//   end
//   dispinterface DParserEvents {57B638C4-9AE0-4F9B-96FD-938A8D91B3BB}
//       method  on_task     dispid=1  (in bstr name, in long weight)
//   end
//   extern interface IImportOptions {BAA5DBE9-BBA7-44AD-AADB-E7295FC60427}
//   coclass FormatOptions {87A1044D-5320-49ED-84F8-73DFBE459715} IFormatOptions
//
// An `interface` is dual: IDispatch's seven slots come first and each operation names its
// absolute vtable slot. An `extern interface` is known by identity only, as a parameter type.
// Operation kinds are method, get, put and putref; parameter directions are in and retval (the
// last one); types are long, bool, double, date, bstr, variant, IUnknown, IDispatch, IEnumVARIANT
// or an interface declared anywhere in the file.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win32/typeinfo.h"

namespace typelib {

enum class value_kind { long_value, bool_value, double_value, date_value, text, variant, object };

struct value_type {
    value_kind kind { value_kind::long_value };
    // For objects: the interface asked for, and whether it is reached through IDispatch.
    GUID iid {};
    bool dispatch { false };
    std::string interface_name; // a described interface, resolved when the whole file is read
};

enum class direction { in, retval };

struct parameter_t {
    std::string name;
    direction way { direction::in };
    value_type type;
    int line { 0 }; // where it is declared, for messages
};

// What libffi needs to call an operation (typelib_invoke.cpp).
struct call_interface_t;

struct member_t {
    std::string name;
    MEMBERID id { 0 };
    INVOKEKIND kind { INVOKE_FUNC };
    int slot { -1 }; // absolute vtable slot; -1 in a dispatch-only interface
    std::vector<parameter_t> parameters;
    // Prepared once when the description is read, shared by the copies a derived type holds.
    std::shared_ptr<const call_interface_t> call;

    bool has_result() const { return !parameters.empty() && parameters.back().way == direction::retval; }
    std::size_t in_count() const { return parameters.size() - (has_result() ? 1 : 0); }
};

struct type_t {
    std::string name;
    GUID guid {};
    TYPEKIND kind { TKIND_INTERFACE };
    bool external { false }; // known by identity only
    int base { -1 }; // index of the base interface in the library, or -1
    // Every operation callable through the type, those of its bases first; the type's own
    // operations are the last own_count.
    std::vector<member_t> members;
    std::size_t own_count { 0 };
    std::vector<int> interfaces; // of a class: indexes of its interfaces, the default first
    int slot_count { 7 }; // vtable slots of a dual interface, IDispatch's included
};

struct library_t {
    std::string name;
    GUID guid {};
    WORD major { 0 };
    WORD minor { 0 };
    std::vector<type_t> types;

    // The index of the type with that identifier, or -1; externs are not found.
    int find(const GUID& guid) const;
};

// A malformed description: the message names the origin and the line.
class description_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws description_error for malformed text.
library_t parse_description(std::string_view text, const std::string& origin);
// Throws std::runtime_error when the file cannot be read, description_error when malformed.
library_t load_description(const std::filesystem::path& file);

// Prepares the call interface of every operation that has a vtable slot (typelib_invoke.cpp);
// description_error when libffi cannot describe one.
void prepare_calls(library_t& library);

// Case-insensitive comparison of names, as automation matches them.
bool same_name_ignoring_case(std::u16string_view a, std::string_view b);

} // namespace typelib
