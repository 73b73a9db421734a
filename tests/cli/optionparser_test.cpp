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

TEST(OptionParser, HelpFillsEightyColumnsWithOptionTextsUnderTheirColumn)
{
    const std::string words = "time in µs since the first frame, or since the previous one with "
                              "the interval option, as the trace window shows it; ";
    const OptionParser parser("demo [--frames N]", words + "\n" + words + "\n\nSecond paragraph.",
                              {{"frames", "N", words + words}, {"x", "", "short"}});
    const std::string help = parser.help();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        lines.push_back(help.substr(at, end - at));
    }
    for (const std::string &line : lines)
        EXPECT_LE(DisplayWidth(line), kHelpWidth) << line;
    EXPECT_EQ(DisplayWidth("µs"), 2u);
    // The paragraphs stay apart; an option's further lines start under its text.
    EXPECT_NE(help.find("it;\n\nSecond paragraph.\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  --frames N  time in µs"), std::string::npos) << help;
    EXPECT_NE(help.find("\n             "), std::string::npos) << help;
    EXPECT_NE(help.find("  --x         short\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace velmora::cli
