#include <gtest/gtest.h>

#include "optionparser.h"

namespace velmora::cli {
namespace {

OptionParser Parser()
{
    return OptionParser("demo [--frames N] [--interval] FILE", "A demo command.",
                        {{"frames", "N", "stop after N frames"},
                         {"interval", "", "interval time"}},
                        {"FILE"});
}

TEST(OptionParser, AcceptsValuesFlagsAndPositionalArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string frames;  // "" = not given
        bool interval;
        std::string file;
    };
    const Case cases[] = {
        {{"a.ie2"}, "", false, "a.ie2"},
        {{"--frames", "10", "a.ie2"}, "10", false, "a.ie2"},
        {{"a.ie2", "--frames=7", "--interval"}, "7", true, "a.ie2"},
        {{"--interval", "--", "--frames"}, "", true, "--frames"},
        {{"--frames", "--interval", "-"}, "--interval", false, "-"},
    };
    for (const Case &c : cases) {
        ParsedOptions parsed;
        std::string error;
        ASSERT_TRUE(Parser().parse(c.args, parsed, error)) << error;
        EXPECT_EQ(parsed.has("frames"), !c.frames.empty());
        if (!c.frames.empty()) {
            EXPECT_EQ(*parsed.value("frames"), c.frames);
        }
        EXPECT_EQ(parsed.has("interval"), c.interval);
        ASSERT_EQ(parsed.positional().size(), 1u);
        EXPECT_EQ(parsed.positional()[0], c.file);
    }
}

TEST(OptionParser, RefusesWithAMessageNamingTheProblem)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"a", "--frames"}, "option '--frames' needs a value (N)"},
        {{"--frames", "1", "--frames=2", "a"}, "option '--frames' given more than once"},
        {{"--interval=1", "a"}, "option '--interval' takes no value"},
        {{}, "missing argument FILE"},
        {{"a", "b"}, "unexpected argument 'b'"},
    };
    for (const Case &c : cases) {
        ParsedOptions parsed;
        std::string error;
        EXPECT_FALSE(Parser().parse(c.args, parsed, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(OptionParser, APositionalArgumentInBracketsMayBeLeftOut)
{
    const OptionParser parser("demo IN [OUT]", "A demo command.", {}, {"IN", "[OUT]"});
    struct Case {
        std::vector<std::string> args;
        std::string error;  // "" = accepted
    };
    const Case cases[] = {
        {{"a"}, ""},
        {{"a", "b"}, ""},
        {{}, "missing argument IN"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
    };
    for (const Case &c : cases) {
        ParsedOptions parsed;
        std::string error;
        EXPECT_EQ(parser.parse(c.args, parsed, error), c.error.empty()) << c.args.size();
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(parsed.positional(), c.args);
        }
    }
}

TEST(OptionParser, HelpNeedsNoArgumentsAndListsEveryOption)
{
    ParsedOptions parsed;
    std::string error;
    ASSERT_TRUE(Parser().parse({"--help"}, parsed, error));
    EXPECT_TRUE(parsed.helpRequested());
    const std::string help = Parser().help();
    for (const char *text : {"Usage: velmora-cli demo", "--frames N", "stop after N frames",
                             "--interval", "--help"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora::cli
