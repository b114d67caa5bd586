// Reading type library description files.
#include "com/typelib_description.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/guid.h"

namespace typelib {

namespace {

// Slots 0 to 6 belong to IUnknown and IDispatch, so the first slot an operation may name is 7,
// which matches the default slot_count of a type.
constexpr int dispatch_slots = 7; // IUnknown's three and IDispatch's four

// The first character must be an ASCII letter or an underscore, and every later one a letter,
// digit or underscore. For example, "2x" and an empty word are rejected.
bool is_identifier(std::string_view text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(
        text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

value_type simple(value_kind kind)
{
    value_type type;
    type.kind = kind;
    return type;
}

// A described interface also starts here with an empty GUID, which resolve_interfaces fills in
// later.
value_type builtin_object(const GUID& iid, bool dispatch)
{
    value_type type;
    type.kind = value_kind::object;
    type.iid = iid;
    type.dispatch = dispatch;
    return type;
}

// Type names are compared in lower case, so "IFoo" and "ifoo" count as the same name.
std::string lower(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Splits a line into words; "(", ")" and "," stand alone.
std::vector<std::string> split(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            words.push_back(std::exchange(word, {}));
    };
    for (char c : line) {
        // "#" ends the line even in the middle of a word: "long#x" yields "long".
        if (c == '#')
            break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else if (c == '(' || c == ')' || c == ',') {
            // For example, "(in long a,in bstr b)" becomes "(", "in", "long", "a", ",", "in",
            // "bstr", "b", ")".
            flush();
            words.emplace_back(1, c);
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

class parser_t {
public:
    parser_t(std::string_view text, const std::string& origin)
        : text(text)
        , origin(origin)
    {
    }

    // A line-by-line state machine. While open_type is not negative, lines are members of that
    // interface until "end"; otherwise they are top-level entries. Interface references are
    // resolved only after every line is read, because parameter types may name interfaces declared
    // further down.
    library_t run()
    {
        std::istringstream lines { std::string(text) };
        std::string line;
        while (std::getline(lines, line)) {
            ++line_number;
            auto words = split(line);
            if (words.empty())
                continue;
            if (open_type >= 0)
                member_line(words);
            else
                top_line(words);
        }
        if (open_type >= 0) {
            // An unclosed interface is reported at its opening line, not at the end of the text.
            line_number = open_line;
            fail("interface " + library.types[open_type].name + " has no \"end\"");
        }
        if (!has_library)
            fail("no \"library\" line");
        resolve_interfaces();
        return std::move(library);
    }

private:
    [[noreturn]] void fail(const std::string& message) const
    {
        throw description_error(origin + " line " + std::to_string(line_number) + ": " + message);
    }

    GUID guid_of(const std::string& text) const
    {
        // 38 characters is the braced, hyphenated form, so only that form reaches parse_guid.
        if (text.size() != 38 || text.front() != '{' || text.back() != '}')
            fail("\"" + text + "\" is not a braced identifier");
        auto guid = parse_guid(text);
        if (!guid)
            fail("\"" + text + "\" is not a braced identifier");
        return *guid;
    }

    void top_line(const std::vector<std::string>& words)
    {
        const std::string& keyword = words[0];
        // "library" is tested first so that a second library line reaches library_line and is
        // reported as a duplicate.
        if (keyword == "library")
            library_line(words);
        else if (!has_library)
            fail("the \"library\" line must come first");
        else if (keyword == "interface" || keyword == "dispinterface")
            interface_line(words, keyword == "interface" ? TKIND_INTERFACE : TKIND_DISPATCH, 1);
        else if (keyword == "extern" && words.size() >= 2 && words[1] == "interface")
            extern_line(words);
        else if (keyword == "coclass")
            coclass_line(words);
        else if (keyword == "end")
            fail("\"end\" outside an interface");
        else
            fail("unknown entry \"" + keyword + "\"");
    }

    void library_line(const std::vector<std::string>& words)
    {
        if (has_library)
            fail("a second \"library\" line");
        if (words.size() != 4)
            fail("expected: library <name> {guid} <major>.<minor>");
        library.name = checked_name(words[1]);
        library.guid = guid_of(words[2]);
        const std::string& version = words[3];
        auto dot = version.find('.');
        unsigned major = 0, minor = 0;
        // The version parts must be unsigned decimal digits only, with each part fitting a WORD.
        // For example, "1.0" gives 1 and 0, while "1." fails on the empty minor and "1.2.3" fails
        // because "2.3" has text left over.
        auto whole = [](std::string_view digits, unsigned& value) {
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() && value <= 0xFFFF;
        };
        if (dot == std::string::npos || !whole(std::string_view(version).substr(0, dot), major)
            || !whole(std::string_view(version).substr(dot + 1), minor))
            fail("\"" + version + "\" is not a version <major>.<minor>");
        library.major = static_cast<WORD>(major);
        library.minor = static_cast<WORD>(minor);
        has_library = true;
    }

    std::string checked_name(const std::string& name) const
    {
        if (!is_identifier(name))
            fail("\"" + name + "\" is not a name");
        return name;
    }

    // Names are unique regardless of case and may not be built-in type names. Identifiers are
    // unique among types and differ from the library's, so find yields one index per identifier.
    // Returns the new type's index.
    int add_type(type_t type)
    {
        if (names.contains(lower(type.name)) || builtin(type.name))
            fail("\"" + type.name + "\" is declared twice");
        if (std::any_of(library.types.begin(), library.types.end(),
                [&](const type_t& other) { return other.guid == type.guid; })
            || type.guid == library.guid)
            fail(guid_to_string(type.guid) + " is used twice");
        names[lower(type.name)] = static_cast<int>(library.types.size());
        library.types.push_back(std::move(type));
        return static_cast<int>(library.types.size()) - 1;
    }

    static bool builtin(std::string_view name)
    {
        static const std::set<std::string> reserved { "long", "bool", "double", "date", "bstr", "variant", "iunknown",
            "idispatch", "ienumvariant" };
        return reserved.contains(lower(name));
    }

    void interface_line(const std::vector<std::string>& words, TYPEKIND kind, std::size_t at)
    {
        // A plain line has a name and an identifier after the keyword; the extends form adds
        // "extends" and a base name, making four words from `at`.
        bool extends = words.size() == at + 4 && words[at + 2] == "extends";
        if (words.size() != at + 2 && !extends)
            fail("expected: " + words[0] + " <name> {guid} [extends <base>]");
        type_t type;
        type.kind = kind;
        type.name = checked_name(words[at]);
        type.guid = guid_of(words[at + 1]);
        if (extends) {
            if (kind != TKIND_INTERFACE)
                fail("a dispatch-only interface cannot extend another");
            auto base = names.find(lower(words[at + 3]));
            // names holds only types read so far, so the base must come earlier and must be a
            // non-extern dual interface.
            if (base == names.end() || library.types[base->second].kind != TKIND_INTERFACE
                || library.types[base->second].external)
                fail("unknown base interface \"" + words[at + 3] + "\"");
            const type_t& base_type = library.types[base->second];
            type.base = base->second;
            // The base's operations are copied first, which puts inherited members before own
            // ones; own_count stays 0 until this block's lines add to it. The copied slot_count
            // forces new slots past the base's.
            type.members = base_type.members;
            type.slot_count = base_type.slot_count;
        }
        // Opening the block: later lines are members until "end".
        open_type = add_type(std::move(type));
        open_line = line_number;
    }

    // An extern entry keeps the default kind and has no members. It can be named as a parameter
    // type or as a class's interface.
    void extern_line(const std::vector<std::string>& words)
    {
        if (words.size() != 4)
            fail("expected: extern interface <name> {guid}");
        type_t type;
        type.name = checked_name(words[2]);
        type.guid = guid_of(words[3]);
        type.external = true;
        add_type(std::move(type));
    }

    void coclass_line(const std::vector<std::string>& words)
    {
        if (words.size() < 4)
            fail("expected: coclass <name> {guid} <default interface> [<interface> ...]");
        type_t type;
        type.kind = TKIND_COCLASS;
        type.name = checked_name(words[1]);
        type.guid = guid_of(words[2]);
        for (std::size_t i = 3; i < words.size(); ++i) {
            auto found = names.find(lower(words[i]));
            // A class's interfaces must be declared earlier, unlike parameter types. They may be
            // dual, dispatch-only or extern, but not another class.
            if (found == names.end() || library.types[found->second].kind == TKIND_COCLASS)
                fail("unknown interface \"" + words[i] + "\"");
            type.interfaces.push_back(found->second);
        }
        add_type(std::move(type));
    }

    // Built-in names match in any case. Any other identifier is taken as an interface and checked
    // only in resolve_interfaces.
    value_type type_of(const std::string& word) const
    {
        std::string name = lower(word);
        if (name == "long")
            return simple(value_kind::long_value);
        if (name == "bool")
            return simple(value_kind::bool_value);
        if (name == "double")
            return simple(value_kind::double_value);
        if (name == "date")
            return simple(value_kind::date_value);
        if (name == "bstr")
            return simple(value_kind::text);
        if (name == "variant")
            return simple(value_kind::variant);
        if (name == "iunknown")
            return builtin_object(IUnknown::iid, false);
        if (name == "idispatch")
            return builtin_object(IDispatch::iid, true);
        if (name == "ienumvariant")
            return builtin_object(IEnumVARIANT::iid, false);
        if (!is_identifier(word))
            fail("\"" + word + "\" is not a type");
        // Every described interface, dual or external, derives from IDispatch.
        value_type described = builtin_object({}, true);
        described.interface_name = word;
        return described;
    }

    // Interfaces named as parameter types may be declared after their use.
    void resolve_interfaces()
    {
        // Inherited copies carry their own interface_name, and this loop covers every type, so
        // each copy gets its identifier too. line_number is moved to the parameter's line so the
        // message points at its declaration.
        for (type_t& type : library.types)
            for (member_t& member : type.members)
                for (parameter_t& parameter : member.parameters) {
                    if (parameter.type.interface_name.empty())
                        continue;
                    auto found = names.find(lower(parameter.type.interface_name));
                    if (found == names.end() || library.types[found->second].kind == TKIND_COCLASS) {
                        line_number = parameter.line;
                        fail("unknown type \"" + parameter.type.interface_name + "\"");
                    }
                    parameter.type.iid = library.types[found->second].guid;
                }
    }

    // ( [in|retval] <type> <name> {, ...} )
    std::vector<parameter_t> parameters(const std::vector<std::string>& words, std::size_t at) const
    {
        // The list must close the line. Since words[at] is "(" and the last word is ")", a word
        // always follows "(", so the read of words[i] below stays in range.
        if (at >= words.size() || words[at] != "(" || words.back() != ")")
            fail("expected a parameter list in parentheses");
        std::vector<parameter_t> result;
        std::size_t i = at + 1;
        if (words[i] == ")") {
            if (i + 1 != words.size())
                fail("text after the parameter list");
            return result;
        }
        while (true) {
            // A direction, type and name must be followed by one more word, either "," or ")", so
            // index i + 3 must exist.
            if (i + 3 >= words.size())
                fail("expected: <in|retval> <type> <name>");
            parameter_t parameter;
            if (words[i] == "in")
                parameter.way = direction::in;
            else if (words[i] == "retval")
                parameter.way = direction::retval;
            else
                fail("unknown direction \"" + words[i] + "\"");
            parameter.type = type_of(words[i + 1]);
            parameter.name = checked_name(words[i + 2]);
            parameter.line = line_number;
            // This check is made before the new parameter is added, so any parameter after a
            // retval fails, including a second retval.
            if (!result.empty() && result.back().way == direction::retval)
                fail("the retval parameter must be the last");
            result.push_back(std::move(parameter));
            i += 3;
            if (words[i] == ")")
                break;
            if (words[i] != ",")
                fail("expected \",\" or \")\"");
            ++i;
        }
        if (i + 1 != words.size())
            fail("text after the parameter list");
        return result;
    }

    // <kind> <name> dispid=<n> [slot=<n>] (<parameters>)
    void member_line(const std::vector<std::string>& words)
    {
        type_t& type = library.types[open_type];
        if (words[0] == "end") {
            if (words.size() != 1)
                fail("text after \"end\"");
            open_type = -1;
            return;
        }
        if (words.size() < 3)
            fail("expected: <method|get|put|putref> <name> dispid=<n> [slot=<n>] (<parameters>)");
        member_t member;
        // Operation kinds match exactly, in lower case, unlike type names.
        static const std::map<std::string, INVOKEKIND> kinds { { "method", INVOKE_FUNC }, { "get", INVOKE_PROPERTYGET },
            { "put", INVOKE_PROPERTYPUT }, { "putref", INVOKE_PROPERTYPUTREF } };
        auto kind = kinds.find(words[0]);
        if (kind == kinds.end())
            fail("unknown operation kind \"" + words[0] + "\"");
        member.kind = kind->second;
        member.name = checked_name(words[1]);
        std::size_t at = 2;
        // Reads "label<digits>" from words[at] and advances at. The value is signed: "dispid=-5"
        // is accepted, while "dispid=" and "slot=7x" fail.
        auto number = [&](const char* label, long& value) {
            std::string_view word = at < words.size() ? std::string_view(words[at]) : std::string_view();
            std::string_view prefix(label);
            if (!word.starts_with(prefix))
                fail(std::string("expected ") + label + "<number>");
            word.remove_prefix(prefix.size());
            auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (word.empty() || error != std::errc() || end != word.data() + word.size())
                fail(std::string("expected ") + label + "<number>");
            ++at;
        };
        long id = 0;
        number("dispid=", id);
        member.id = static_cast<MEMBERID>(id);
        // Only dual interface operations take a slot; dispatch-only ones keep -1. For example,
        // under a base whose slot_count is 9, slots must be at least 9 and at most 1000.
        if (type.kind == TKIND_INTERFACE) {
            long slot = 0;
            number("slot=", slot);
            if (slot < dispatch_slots || slot > 1000)
                fail("slot " + std::to_string(slot) + " lies among IDispatch's slots or beyond any vtable");
            if (type.base >= 0 && slot < library.types[type.base].slot_count)
                fail("slot " + std::to_string(slot) + " belongs to the base interface");
            member.slot = static_cast<int>(slot);
        }
        member.parameters = parameters(words, at);
        check_shape(member);
        check_clashes(type, member);
        // slot_count becomes the highest slot plus one. In a dispatch-only interface, slot -1
        // gives max(7, 0), so the count stays 7.
        type.slot_count = std::max(type.slot_count, member.slot + 1);
        type.members.push_back(std::move(member));
        ++type.own_count;
    }

    // A get needs a trailing retval. A put or putref needs at least one parameter and no retval. A
    // method may have any shape.
    void check_shape(const member_t& member) const
    {
        switch (member.kind) {
        case INVOKE_PROPERTYGET:
            if (!member.has_result())
                fail("a property get needs a retval parameter");
            break;
        case INVOKE_PROPERTYPUT:
        case INVOKE_PROPERTYPUTREF:
            if (member.has_result() || member.parameters.empty())
                fail("a property put takes its value as the last in parameter and has no retval");
            break;
        default:
            break;
        }
    }

    // Inherited copies are compared too, so a derived interface cannot reuse a base's slot or
    // dispid. A property may pair its kinds under one name and dispid: get format and put format
    // with dispid=1 pass, but adding method format fails.
    void check_clashes(const type_t& type, const member_t& member) const
    {
        for (const member_t& other : type.members) {
            // The slot test is skipped at -1, so dispatch-only members never clash on slots.
            if (member.slot >= 0 && other.slot == member.slot)
                fail("slot " + std::to_string(member.slot) + " is also " + other.name);
            bool same = lower(other.name) == lower(member.name);
            if (other.id == member.id && !same)
                fail("dispid " + std::to_string(member.id) + " is also " + other.name);
            if (same && other.id != member.id)
                fail(member.name + " has two dispids");
            if (same && other.kind == member.kind)
                fail(member.name + " is declared twice");
            bool property = member.kind != INVOKE_FUNC, other_property = other.kind != INVOKE_FUNC;
            if (same && property != other_property)
                fail(member.name + " is both a method and a property");
        }
    }

    std::string_view text;
    std::string origin;
    int line_number { 0 };
    bool has_library { false };
    int open_type { -1 };
    int open_line { 0 };
    library_t library;
    std::map<std::string, int> names; // lower-case type name to index
};

} // namespace

// A linear search; because add_type keeps identifiers unique, the first non-extern match is the
// only one.
int library_t::find(const GUID& wanted) const
{
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i].guid == wanted && !types[i].external)
            return static_cast<int>(i);
    return -1;
}

library_t parse_description(std::string_view text, const std::string& origin)
{
    auto library = parser_t(text, origin).run();
    // prepare_calls can also throw description_error.
    prepare_calls(library);
    return library;
}

library_t load_description(const std::filesystem::path& file)
{
    // Opened in binary mode. A Windows line ending leaves a trailing "\r" on each line, which
    // split treats as whitespace.
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read the type library " + file.string());
    std::string text { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
    // Reading to the end normally sets eof, so only bad() signals a read error.
    if (stream.bad())
        throw std::runtime_error("cannot read the type library " + file.string());
    return parse_description(text, file.string());
}

bool same_name_ignoring_case(std::u16string_view a, std::string_view b)
{
    // Lengths are compared in UTF-16 units against bytes. Any non-ASCII unit gives a mismatch, so
    // only ASCII names can match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] >= 0x80)
            return false;
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace typelib
