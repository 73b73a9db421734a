// Contracts
#include "zemtal.h"

// Test framework
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct TokenCase {
    const char *name;
    const char *text;  // nullptr: a NULL position
    std::vector<std::string> tokens;
};

// Reads tokens the way the file readers do: pass back the returned position until NULL.
std::vector<std::string> ReadAll(const char *text)
{
    std::vector<std::string> tokens;
    char token[ZEMTAL_TOKEN_SIZE];
    const char *position = text;
    for (int guard = 0; guard < 100; ++guard) {
        std::memset(token, 'x', sizeof token);
        position = NextToken(position, token);
        if (position == nullptr) {
            EXPECT_STREQ(token, "") << "no token left must store an empty string";
            return tokens;
        }
        EXPECT_STRNE(token, "") << "a token was returned with an empty buffer";
        tokens.emplace_back(token);
    }
    ADD_FAILURE() << "NextToken never returned NULL";
    return tokens;
}

void PrintTo(const TokenCase &c, std::ostream *os)
{
    *os << c.name;
}

class NextTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, ReadsEveryTokenThenNull)
{
    EXPECT_EQ(ReadAll(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NextTokenTest,
    testing::Values(
        TokenCase{"Blanks", "12 34 56 ", {"12", "34", "56"}},
        TokenCase{"LeadingBlanks", "    AB", {"AB"}},
        TokenCase{"Tabs", "\t01\t\t02\t", {"01", "02"}},
        TokenCase{"CrLf", "0A\r\n0B\r\n", {"0A", "0B"}},
        TokenCase{"MixedSeparators", " \t\r\n7F \r\n\t80", {"7F", "80"}},
        TokenCase{"ElevenCharacters", "123456789AB C", {"123456789AB", "C"}},
        TokenCase{"LongTokenIsCut", "123456789ABCDEF 7", {"123456789AB", "7"}},
        TokenCase{"LongTokenAtEnd", "00 0123456789abcdefghij", {"00", "0123456789a"}},
        TokenCase{"Empty", "", {}},
        TokenCase{"OnlySeparators", " \t\r\n ", {}},
        TokenCase{"NullPosition", nullptr, {}}),
    [](const testing::TestParamInfo<TokenCase> &info) { return std::string(info.param.name); });

TEST(NextToken, ReturnsThePositionRightAfterTheToken)
{
    const char *text = "  AB CD";
    char token[ZEMTAL_TOKEN_SIZE];
    EXPECT_EQ(NextToken(text, token), text + 4);
    EXPECT_STREQ(token, "AB");
    const char *longText = "0123456789ABCDEF\r\n";
    EXPECT_EQ(NextToken(longText, token), longText + 16);
}

}  // namespace
