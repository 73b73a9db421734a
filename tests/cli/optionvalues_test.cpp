#include <gtest/gtest.h>

#include "cardoptions.h"
#include "optionvalues.h"

namespace velmora::cli {
namespace {

TEST(OptionValues, HexNumbers)
{
    struct Case {
        const char *text;
        std::uint32_t max;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"260", 0xFFFF, 0x260},   {"0x3A0", 0xFFFF, 0x3A0}, {"3a0h", 0xFFFF, 0x3A0},
        {"FFFF", 0xFFFF, 0xFFFF}, {"0", 0xFFF, 0},          {"0001F1", 0xFFF, 0x1F1},
        {"10000", 0xFFFF, {}},    {"1000", 0xFFF, {}},      {"", 0xFFFF, {}},
        {"0x", 0xFFFF, {}},       {"h", 0xFFFF, {}},        {"3G0", 0xFFFF, {}},
        {"-1", 0xFFFF, {}},       {" 260", 0xFFFF, {}},     {"FFFFFFFFFFFF", 0xFFFF, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseHex(c.text, c.max), c.value) << c.text;
}

TEST(OptionValues, DecimalNumbers)
{
    struct Case {
        const char *text;
        std::uint64_t min, max;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"100", 1, 1000, 100}, {"1", 1, 1000, 1},      {"0", 1, 1000, {}},
        {"1001", 1, 1000, {}}, {"2", 0, 2, 2},         {"3", 0, 2, {}},
        {"+5", 0, 9, {}},      {"5x", 0, 9, {}},       {"", 0, 9, {}},
        {"18446744073709551616", 0, UINT64_MAX, {}},   {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDecimal(c.text, c.min, c.max), c.value) << c.text;
}

TEST(OptionValues, Seconds)
{
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"10", 10.0}, {"0.5", 0.5}, {".25", 0.25}, {"2.", 2.0}, {"0", {}},   {"0.0", {}},
        {"-1", {}},   {"1e3", {}},  {"1.2.3", {}}, {".", {}},   {"", {}},    {"1001", {}},
    };
    for (const Case &c : cases) {
        auto value = ParseSeconds(c.text, 1000);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
        }
    }
}

TEST(OptionValues, DataBytes)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char *text;
        std::optional<Bytes> value;
    };
    const Case cases[] = {
        {"11 22 ff", Bytes{0x11, 0x22, 0xFF}},
        {"  1\t2  ", Bytes{0x01, 0x02}},
        {"", Bytes{}},
        {"0x1", {}},
        {"123", {}},
        {"1h", {}},
        {"11,22", {}},
        {"1 2 3 4", {}},  // more than the limit of 3
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDataBytes(c.text, 3), c.value) << c.text;
}

TEST(OptionValues, RefusalsNameTheOptionAndTheRange)
{
    ParsedOptions parsed;
    std::string error;
    const OptionParser parser("x", "x", CardOptionDefinitions(kWithMode | kWithScenario));
    ASSERT_TRUE(parser.parse({"--io-address", "3G0", "--mode", "3", "--card", "simx"}, parsed,
                             error));
    std::uint32_t hex = 7;
    EXPECT_FALSE(ReadHexOption(parsed, "io-address", 0xFFFF, hex, error));
    EXPECT_EQ(error, "--io-address: '3G0' is not a hexadecimal number from 0 to FFFF");
    EXPECT_EQ(hex, 7u);
    std::uint64_t mode = 1;
    EXPECT_FALSE(ReadDecimalOption(parsed, "mode", 0, 2, mode, error));
    EXPECT_EQ(error, "--mode: '3' is not a whole number from 0 to 2");
    CardOptions card;
    EXPECT_FALSE(ReadCardOptions(parsed, card, error));
    EXPECT_EQ(error, "--card: 'simx' is not one of sim, sim-ports, driver, ports, logic");
}

TEST(OptionValues, CardOptionsDefaultsAndValues)
{
    const OptionParser parser("x", "x", CardOptionDefinitions(kWithMode | kWithScenario));
    ParsedOptions parsed;
    std::string error;
    CardOptions card;
    ASSERT_TRUE(parser.parse({}, parsed, error));
    ASSERT_TRUE(ReadCardOptions(parsed, card, error));
    EXPECT_EQ(card.ioAddress, 0x260);
    EXPECT_EQ(card.mode, 1);
    EXPECT_FALSE(card.card);
    EXPECT_FALSE(card.scenario);

    ASSERT_TRUE(parser.parse({"--card", "sim-ports", "--io-address", "300", "--mode", "2",
                              "--scenario", "busy.scn"},
                             parsed, error));
    ASSERT_TRUE(ReadCardOptions(parsed, card, error));
    EXPECT_EQ(card.card, "sim-ports");
    EXPECT_EQ(card.ioAddress, 0x300);
    EXPECT_EQ(card.mode, 2);
    EXPECT_EQ(card.scenario, "busy.scn");
    EXPECT_EQ(EffectiveCard(card), "sim-ports");
}

}  // namespace
}  // namespace velmora::cli
