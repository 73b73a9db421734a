#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tokenreader.h"
#include "zemtal.h"

namespace {

std::vector<std::string> ByTokenReader(const std::string &text)
{
    std::vector<std::string> tokens;
    velmora::TokenReader reader(text);
    std::string_view token;
    while (reader.next(token))
        tokens.emplace_back(token);
    return tokens;
}

std::vector<std::string> ByNextToken(const std::string &text)
{
    std::vector<std::string> tokens;
    char token[ZEMTAL_TOKEN_SIZE];
    for (const char *p = NextToken(text.c_str(), token); p != nullptr; p = NextToken(p, token))
        tokens.emplace_back(token);
    EXPECT_STREQ(token, "");
    return tokens;
}

TEST(TokenReader, SplitsAsTheUtilityLibrary)
{
    const std::string texts[] = {
        "",
        "   ",
        "0 0 0 00001 0000012345 1 N 0123 N ",
        "\ta\r\nb  c\n",
        "123456789012 next",
        "12345678901234567890123456789",
        "a\vb\fc",
        std::string("ab\0cd", 5),
        "x_y-z,w;\x7F\xC3\xA4",
    };
    for (const auto &text : texts)
        EXPECT_EQ(ByTokenReader(text), ByNextToken(text)) << testing::PrintToString(text);
}

}  // namespace
