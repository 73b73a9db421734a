#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "lenientnumber.h"

namespace {

using velmora::ReadSignedNumber;
using velmora::ReadUnsignedNumber;

TEST(LenientNumber, UnsignedReadingByBase)
{
    struct Case {
        std::string_view text;
        int base;
        std::uint32_t value;
    } cases[] = {
        {"", 16, 0},
        {"zz", 16, 0},
        {"  \t1F", 16, 0x1F},
        {"1fG", 16, 0x1F},
        {"0x1F", 16, 0x1F},
        {"0X1f", 16, 0x1F},
        {"0x", 16, 0},
        {"0xg", 16, 0},
        {"+10", 16, 0x10},
        {"-1", 16, 0xFFFFFFFFu},
        {"-10", 16, 0xFFFFFFF0u},
        {"FFFFFFFF", 16, 0xFFFFFFFFu},
        {"100000000", 16, 0xFFFFFFFFu},
        {"-100000000", 16, 0xFFFFFFFFu},
        {"000000000000000000001", 16, 1},
        {"4294967295", 10, 0xFFFFFFFFu},
        {"4294967296", 10, 0xFFFFFFFFu},
        {"12abc", 10, 12},
        {"010", 0, 8},
        {"09", 0, 0},
        {"0x10", 0, 16},
        {"0X1g", 0, 1},
        {"12abc", 0, 12},
        {"  -010", 0, 0xFFFFFFF8u},
        {"0", 0, 0},
        {"- 5", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadUnsignedNumber(c.text, c.base), c.value) << '"' << c.text << "\" base " << c.base;
}

TEST(LenientNumber, SignedReadingSaturates)
{
    struct Case {
        std::string_view text;
        std::int32_t value;
    } cases[] = {
        {"1", 1},
        {"-1", -1},
        {"0x7FFFFFFF", 0x7FFFFFFF},
        {"0x80000000", 0x7FFFFFFF},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"017", 15},
        {"x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadSignedNumber(c.text, 0), c.value) << '"' << c.text << '"';
}

}  // namespace
