/*
 * Runs one brimdisp statement. tokenize splits it into names, $variables, quoted text, numbers and
 * one-character symbols. parser_t then either loads or saves the root object, binds a variable,
 * assigns a property, or evaluates a path and prints the value. A path is a start (the root or a
 * variable) plus steps, each a member name with optional call arguments. Every step but the last
 * is followed as an object, and the last is got, called or put. call rethrows dispatch failures
 * with readable messages, and variables live in the session across statements.
 */
#include "session.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "class_lookup.h"
#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/dispatch.h"
#include "platform/typeinfo.h"

namespace {

enum class token_kind { name, variable, text, number, symbol, end };

struct token_t {
    token_kind kind { token_kind::end };
    std::string text;
};

// The token list always ends with an end token, which peek relies on when it clamps a position
// past the end.
std::vector<token_t> tokenize(const std::string& statement)
{
    std::vector<token_t> tokens;
    std::size_t i = 0;
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < statement.size()) {
        char c = statement[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            std::string text;
            for (++i; i < statement.size() && statement[i] != '"'; ++i) {
                // A backslash takes the next character as it is, so \" adds a quote without ending
                // the text.
                if (statement[i] == '\\' && i + 1 < statement.size())
                    ++i;
                text += statement[i];
            }
            // Running out of input before a closing quote is an error, and that includes the case
            // where the last quote was escaped.
            if (i == statement.size())
                throw std::runtime_error("text without its closing quote");
            ++i;
            tokens.push_back({ token_kind::text, text });
        } else if (std::isdigit(static_cast<unsigned char>(c))
            || (c == '-' && i + 1 < statement.size() && std::isdigit(static_cast<unsigned char>(statement[i + 1])))) {
            // A minus counts as a sign only when a digit follows it; digits and dots are gathered
            // together, so "-2.5" is one number token that expression converts later.
            std::size_t start = i++;
            while (
                i < statement.size() && (std::isdigit(static_cast<unsigned char>(statement[i])) || statement[i] == '.'))
                ++i;
            tokens.push_back({ token_kind::number, statement.substr(start, i - start) });
        } else if (c == '$' || word_char(c)) {
            bool variable = c == '$';
            // For $name the start moves past the dollar so the token holds only the name; a dollar
            // with no word character after it is an error.
            std::size_t start = variable ? ++i : i;
            while (i < statement.size() && word_char(statement[i]))
                ++i;
            if (i == start)
                throw std::runtime_error("\"$\" without a variable name");
            tokens.push_back(
                { variable ? token_kind::variable : token_kind::name, statement.substr(start, i - start) });
        } else if (c == '.' || c == '(' || c == ')' || c == ',' || c == '=') {
            tokens.push_back({ token_kind::symbol, std::string(1, c) });
            ++i;
        } else {
            throw std::runtime_error(std::string("unexpected \"") + c + "\"");
        }
    }
    tokens.push_back({ token_kind::end, {} });
    return tokens;
}

// The type information an object is called through, if it gives any.
com_ptr<ITypeInfo> type_info_of(IDispatch* object)
{
    UINT count = 0;
    com_ptr<ITypeInfo> info;
    // Only type information index 0 is asked for; when an object reports none, the empty pointer
    // makes interface_name and parameters_of return empty text.
    if (FAILED(object->GetTypeInfoCount(&count)) || count == 0 || FAILED(object->GetTypeInfo(0, 0, info.put())))
        return {};
    return info;
}

// The name of the interface an object is called through.
std::string interface_name(IDispatch* object)
{
    auto info = type_info_of(object);
    bstr_t name;
    if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)))
        return {};
    return to_utf8(name.view());
}

// What a member takes, as "1 (name)", from its parameter names; empty when the type information
// does not say.
std::string parameters_of(IDispatch* object, const std::string& name)
{
    auto info = type_info_of(object);
    auto wide = to_utf16(name);
    LPOLESTR names[] = { wide.data() };
    MEMBERID id = DISPID_UNKNOWN;
    if (!info || FAILED(info->GetIDsOfNames(names, 1, &id)))
        return {};
    // At most 16 names are read, the member's and up to 15 parameters', so the count this reports
    // is never more than 15.
    constexpr UINT most = 16;
    BSTR raw[most] {};
    UINT count = 0;
    if (FAILED(info->GetNames(id, raw, most, &count)) || count == 0)
        return {};
    std::vector<bstr_t> texts; // the member's name, then its parameters'
    texts.reserve(count);
    // Each returned BSTR is adopted, so it is freed when texts goes away.
    for (UINT i = 0; i < count; ++i)
        texts.push_back(bstr_t::adopt(raw[i]));
    std::string list;
    for (std::size_t i = 1; i < texts.size(); ++i)
        list += (i > 1 ? ", " : "") + to_utf8(texts[i].view());
    // A member add with one parameter named name yields "1 (name)"; a member without parameters
    // yields just "0".
    return std::to_string(count - 1) + (list.empty() ? "" : " (" + list + ")");
}

// Calls a member by name; the dispatch errors a user can mend are said in words.
variant_t call(IDispatch* object, const std::string& name, WORD flags, std::span<const variant_t> arguments)
{
    try {
        return dispatch_call(object, name, flags, arguments);
    } catch (const com_error& error) {
        bool const put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        switch (error.code()) {
        case DISP_E_UNKNOWNNAME: {
            auto type = interface_name(object);
            throw com_error(error.code(), "unknown member " + name + (type.empty() ? "" : " of " + type));
        }
        case DISP_E_BADPARAMCOUNT: {
            auto takes = parameters_of(object, name);
            throw com_error(error.code(),
                "wrong number of arguments for " + name + ": " + std::to_string(arguments.size()) + " given"
                    + (takes.empty() ? "" : ", it takes " + takes));
        }
        // The member exists, but not in the requested kind: for a put it cannot be assigned, and
        // for a get it cannot be read.
        case DISP_E_MEMBERNOTFOUND:
            throw com_error(
                error.code(), put ? name + " is a read-only property" : name + " cannot be read, only assigned");
        case E_FAIL:
            // The collections' own word for a position outside them.
            if (error.record().description == u"vector") {
                error_record record = error.record();
                record.description = u"no item at that position";
                throw com_error(error.code(), std::move(record));
            }
            break;
        }
        throw;
    }
}

// A named operation and its arguments, as written in a path.
struct step_t {
    std::string name;
    std::vector<variant_t> arguments;
    bool call { false };
};

class parser_t {
public:
    // The parser borrows variables and root from the session; run builds a new parser for each
    // statement, so both outlive it.
    parser_t(std::vector<token_t> tokens, std::map<std::string, variant_t>& variables, IDispatch* root)
        : tokens(std::move(tokens))
        , variables(variables)
        , root(root)
    {
    }

    std::string statement()
    {
        const token_t& first = peek();
        // load and save are keywords only when a quoted file name follows, so a member named save
        // can still be got or called as save(...).
        if (first.kind == token_kind::name && (first.text == "load" || first.text == "save")
            && peek(1).kind == token_kind::text)
            return persist();
        // Without a name and "=" after it, set is an ordinary name, so "set = 1" assigns a
        // property called set on the root.
        if (first.kind == token_kind::name && first.text == "set" && peek(1).kind == token_kind::name
            && peek(2).text == "=") {
            std::string name = peek(1).text;
            position += 3;
            // "new" is recognised only directly after the "=" of a set, so set t = new TimeRange
            // keeps a fresh object in t.
            variant_t value = peek().kind == token_kind::name && peek().text == "new" ? created() : expression();
            expect_end();
            // The assignment replaces any earlier value held under the same name.
            variables[name] = std::move(value);
            return {};
        }
        // A path, then either "= value" (a put) or the end (a get).
        auto [object, steps] = path();
        if (peek().kind == token_kind::symbol && peek().text == "=") {
            ++position;
            variant_t value = expression();
            expect_end();
            // A bare variable, which has no steps, or a path ending in a call cannot be assigned;
            // the last step must be a plain property name.
            if (steps.empty() || steps.back().call)
                throw std::runtime_error("only a property can be assigned");
            step_t last = std::move(steps.back());
            steps.pop_back();
            com_ptr<IDispatch> target = follow(object, steps);
            // Object values are put by reference with DISPATCH_PROPERTYPUTREF; every other value,
            // including nothing, is put with DISPATCH_PROPERTYPUT.
            bool object_value = value.type() == VT_DISPATCH || value.type() == VT_UNKNOWN;
            std::vector<variant_t> arguments { value };
            call(target.get(), last.name, object_value ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, arguments);
            return {};
        }
        expect_end();
        return print(evaluate(object, steps));
    }

private:
    // Positions past the end clamp to the final end token, so lookahead never reads out of range.
    const token_t& peek(std::size_t ahead = 0) const { return tokens[std::min(position + ahead, tokens.size() - 1)]; }

    void expect_end() const
    {
        if (peek().kind != token_kind::end)
            throw std::runtime_error("unexpected \"" + peek().text + "\"");
    }

    void expect(const char* symbol)
    {
        if (peek().kind != token_kind::symbol || peek().text != symbol)
            throw std::runtime_error(std::string("expected \"") + symbol + "\"");
        ++position;
    }

    // new "Name" (or new Name): a further object of any registered class, named as the program's
    // first argument is, such as the time range a profile is given.
    variant_t created()
    {
        // The word new is skipped; find_class then resolves the name, so a quoted braced
        // identifier works too, since braces cannot form a bare name.
        ++position;
        if (peek().kind != token_kind::text && peek().kind != token_kind::name)
            throw std::runtime_error("new needs the name of a class");
        std::string name = peek().text;
        ++position;
        return variant_t(create_object(name).get());
    }

    std::string persist()
    {
        bool save = peek().text == "save";
        std::u16string file = to_utf16(peek(1).text);
        position += 2;
        expect_end();
        // Saving and loading always act on the root object, whatever the variables hold.
        auto persist_file = com_ptr<IDispatch>(root).query<IPersistFile>();
        if (!persist_file)
            throw com_error(E_NOINTERFACE, "the object cannot be loaded from or saved to a file");
        check(save ? persist_file->Save(file.c_str(), TRUE) : persist_file->Load(file.c_str(), STGM_READ));
        return {};
    }

    // The start of a path (the created object or a variable) and its named steps.
    std::pair<variant_t, std::vector<step_t>> path()
    {
        variant_t start(root);
        const token_t& first = peek();
        // A bare name counts as a variable only when a variable of that name exists and no "("
        // follows it. With a variable p, p.x starts at p, while p(1) still calls the root's member
        // p.
        bool from_variable = first.kind == token_kind::variable
            || (first.kind == token_kind::name && variables.contains(first.text)
                && !(peek(1).kind == token_kind::symbol && peek(1).text == "("));
        std::vector<step_t> steps;
        if (from_variable) {
            auto found = variables.find(first.text);
            // Only a $name can miss here, since a bare name reaches this branch only when it was
            // found.
            if (found == variables.end())
                throw std::runtime_error("no variable named " + first.text);
            start = found->second;
            ++position;
            // A variable with no dot after it is the whole path, with no steps.
            if (peek().kind == token_kind::symbol && peek().text == ".")
                ++position;
            else
                return { start, steps };
        }
        while (true) {
            if (peek().kind != token_kind::name)
                throw std::runtime_error("expected the name of an operation");
            step_t step;
            step.name = peek().text;
            ++position;
            // A name followed by "(" becomes a call, even with empty parentheses; without them
            // call stays false, which marks a property that can be assigned.
            if (peek().kind == token_kind::symbol && peek().text == "(") {
                step.call = true;
                ++position;
                if (!(peek().kind == token_kind::symbol && peek().text == ")")) {
                    step.arguments.push_back(expression());
                    while (peek().kind == token_kind::symbol && peek().text == ",") {
                        ++position;
                        step.arguments.push_back(expression());
                    }
                }
                expect(")");
            }
            steps.push_back(std::move(step));
            if (!(peek().kind == token_kind::symbol && peek().text == "."))
                break;
            ++position;
        }
        return { start, steps };
    }

    variant_t expression()
    {
        const token_t& token = peek();
        switch (token.kind) {
        case token_kind::text:
            ++position;
            return variant_t(std::u16string_view(to_utf16(token.text)));
        case token_kind::number: {
            ++position;
            // Numbers without a dot become a LONG, and those stol cannot hold fall through to a
            // double, as do numbers with a dot: 3 gives a LONG and 3.5 a double.
            if (token.text.find('.') == std::string::npos) {
                try {
                    return variant_t(static_cast<LONG>(std::stol(token.text)));
                } catch (const std::out_of_range&) {
                }
            }
            return variant_t(std::stod(token.text));
        }
        case token_kind::name:
            // true, false and nothing are reserved only as values here; any other name is read as
            // a path, so item(0).name can itself be an argument.
            if (token.text == "true" || token.text == "false") {
                ++position;
                return variant_t(token.text == "true");
            }
            if (token.text == "nothing") {
                ++position;
                return variant_t();
            }
            [[fallthrough]];
        case token_kind::variable: {
            auto [object, steps] = path();
            return evaluate(object, steps);
        }
        default:
            throw std::runtime_error("expected a value");
        }
    }

    static com_ptr<IDispatch> as_object(const variant_t& value)
    {
        // A null object pointer, such as a property set to nothing, does not count as an object
        // either.
        if (value.type() != VT_DISPATCH || !value.get().pdispVal)
            throw std::runtime_error("not an object");
        return com_ptr<IDispatch>(value.get().pdispVal);
    }

    static com_ptr<IDispatch> follow(const variant_t& start, std::vector<step_t>& steps)
    {
        variant_t current = start;
        for (auto& step : steps) {
            // Each step in between is called as a method or a property get, since the statement's
            // text does not say which it is.
            current = call(as_object(current).get(), step.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, step.arguments);
        }
        return as_object(current);
    }

    static variant_t evaluate(const variant_t& start, std::vector<step_t>& steps)
    {
        // A path with no steps is just its start value, as when a variable is printed by its name
        // alone.
        if (steps.empty())
            return start;
        // The last step is taken off so the rest can be followed to an object; this changes steps,
        // which no caller uses again.
        step_t last = std::move(steps.back());
        steps.pop_back();
        com_ptr<IDispatch> target = follow(start, steps);
        return call(target.get(), last.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, last.arguments);
    }

    // ISO 8601 in local time, with milliseconds only when there are any; the special values of
    // the date type in words.
    static std::string date_text(DATE date)
    {
        // Only these two exact values print as words; every other date goes through
        // VariantTimeToSystemTime.
        constexpr DATE minus_infinity = -657436.0, plus_infinity = 2958466.0;
        if (date == minus_infinity)
            return "-infinity";
        if (date == plus_infinity)
            return "+infinity";
        SYSTEMTIME t {};
        if (!VariantTimeToSystemTime(date, &t))
            return "invalid date";
        char text[40];
        int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
            t.wHour, t.wMinute, t.wSecond);
        // Milliseconds follow the seconds only when nonzero, as in 2024-06-12T10:00:00.250.
        if (t.wMilliseconds != 0)
            std::snprintf(text + length, sizeof text - length, ".%03d", t.wMilliseconds);
        return text;
    }

    static std::string print(const variant_t& value)
    {
        switch (value.type()) {
        case VT_EMPTY:
            return {};
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // punkVal shares storage with pdispVal, so one null test covers both kinds of object.
            return value.get().punkVal ? "(object)" : "nothing";
        case VT_BOOL:
            return value.get().boolVal ? "true" : "false";
        case VT_DATE:
            return date_text(value.get().date);
        default: {
            variant_t text;
            // Any other type is converted to text by VariantChangeType; a type it cannot convert
            // prints as (value).
            if (FAILED(VariantChangeType(text.put(), &value.get(), 0, VT_BSTR)))
                return "(value)";
            return to_utf8(bstr_t::view_of(text.get().bstrVal));
        }
        }
    }

    std::vector<token_t> tokens;
    std::size_t position { 0 };
    std::map<std::string, variant_t>& variables;
    // A borrowed pointer, taken from the session for the length of one statement.
    IDispatch* root;
};

} // namespace

std::string dispatch_session_t::run(const std::string& statement)
{
    auto tokens = tokenize(statement);
    // A token list holding only the end token means the statement was blank, and a blank statement
    // prints nothing.
    if (tokens.size() == 1)
        return {};
    // Each new parser starts at position 0, while the variables persist in the session.
    return parser_t(std::move(tokens), variables, root.get()).statement();
}
