// Reading the command line: arguments arrive split by the shell; options begin with "-" and may
// carry a value after "=", everything else is a plain token taken whole.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry/command_line_reader.h"

namespace {

using kind = command_line_reader_t::token_kind;
using token = std::pair<kind, std::string>;

// Every token up to and including the first end.
std::vector<token> read_all(std::vector<std::string> arguments)
{
    // The pointers point into the strings of the by-value `arguments`, which live until the
    // function returns, so they stay valid for every call to next.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    command_line_reader_t reader(argv);
    std::vector<token> tokens;
    std::string text;
    for (;;) {
        const kind read = reader.next(text);
        tokens.emplace_back(read, text);
        // The cap stops a reader that never returns end from looping forever; the longest expected
        // list has four tokens, so no passing case is cut short.
        if (read == kind::end || tokens.size() > 10)
            return tokens;
    }
}

// One table row: a text naming the case on failure, the arguments as the shell would pass them,
// and every expected token in order, end included.
struct reader_case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<token> expected;
};

} // namespace

TEST(command_line_reader, reads_each_argument_as_its_tokens)
{
    // The rows pin the rules down: both dashes of "--level" are dropped, a lone "-" is an option
    // with an empty name, only the first "=" of an option splits it, and a plain token is returned
    // byte for byte, blanks, quotes and "=" included.
    const reader_case cases[] = {
        { "nothing opens the New Report dialog", {}, { { kind::end, "" } } },
        { "a path with blanks and dashes is one plain token", { "/home/ann/my-reports/weekly report.quorvik" },
            { { kind::plain, "/home/ann/my-reports/weekly report.quorvik" }, { kind::end, "" } } },
        { "an option, then the path", { "-verbose", "/tmp/a.quorvik" },
            { { kind::option, "verbose" }, { kind::plain, "/tmp/a.quorvik" }, { kind::end, "" } } },
        { "an option with a value, then the path", { "--level=3", "/tmp/a.quorvik" },
            { { kind::option, "level" }, { kind::value, "3" }, { kind::plain, "/tmp/a.quorvik" },
                { kind::end, "" } } },
        { "only the first = splits", { "-a=b=c" }, { { kind::option, "a" }, { kind::value, "b=c" }, { kind::end, "" } } },
        { "a lone dash is an option without a name", { "-", "word" },
            { { kind::option, "" }, { kind::plain, "word" }, { kind::end, "" } } },
        { "= inside a plain token stays", { "a=b" }, { { kind::plain, "a=b" }, { kind::end, "" } } },
        { "an unclosed quote is part of the token", { "\"weekly" }, { { kind::plain, "\"weekly" }, { kind::end, "" } } },
        { "an empty argument is an empty plain token", { "" }, { { kind::plain, "" }, { kind::end, "" } } },
        { "plain tokens follow each other", { "a.quorvik", "b.quorvik" },
            { { kind::plain, "a.quorvik" }, { kind::plain, "b.quorvik" }, { kind::end, "" } } },
    };
    // Whole vectors are compared, kind and text of each token, so an extra or missing token fails
    // the case too.
    for (const auto& c : cases)
        EXPECT_EQ(read_all(c.arguments), c.expected) << c.what;
}

TEST(command_line_reader, keeps_returning_end)
{
    // An empty argument list yields end at once.
    std::vector<char*> none;
    command_line_reader_t reader(none);
    std::string text = "left over";
    // Asking again after the end still yields end, and the text is cleared, so "left over" does
    // not survive.
    EXPECT_EQ(reader.next(text), kind::end);
    EXPECT_EQ(reader.next(text), kind::end);
    EXPECT_EQ(text, "");
}
