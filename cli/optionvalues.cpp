#include "optionvalues.h"

// Standard library
#include <cstdio>

namespace velmora::cli {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string HexText(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

std::optional<std::uint32_t> ParseHex(std::string_view text, std::uint32_t max)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > max)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t min,
                                          std::uint64_t max)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        if (value > max)
            return std::nullopt;
    }
    if (value < min)
        return std::nullopt;
    return value;
}

std::optional<double> ParseSeconds(std::string_view text, double max)
{
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    double value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }
    double scale = 0.1;
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value += (c - '0') * scale;
        scale /= 10;
    }
    if (value <= 0 || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseDataBytes(std::string_view text,
                                                        std::size_t maxBytes)
{
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_of(" \t", i);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view token = text.substr(i, end - i);
        if (token.size() > 2 || bytes.size() == maxBytes)
            return std::nullopt;
        auto value = ParseHex(token, 0xFF);
        if (!value || token.back() == 'h' || token.back() == 'H')
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*value));
        i = end;
    }
    return bytes;
}

bool ReadHexOption(const ParsedOptions &options, std::string_view name, std::uint32_t max,
                   std::uint32_t &out, std::string &error)
{
    const std::string *text = options.value(name);
    if (!text)
        return true;
    auto value = ParseHex(*text, max);
    if (!value) {
        error = "--" + std::string(name) + ": '" + *text +
                "' is not a hexadecimal number from 0 to " + HexText(max);
        return false;
    }
    out = *value;
    return true;
}

bool ReadDecimalOption(const ParsedOptions &options, std::string_view name,
                       std::uint64_t min, std::uint64_t max, std::uint64_t &out,
                       std::string &error)
{
    const std::string *text = options.value(name);
    if (!text)
        return true;
    auto value = ParseDecimal(*text, min, max);
    if (!value) {
        error = "--" + std::string(name) + ": '" + *text + "' is not a whole number from " +
                std::to_string(min) + " to " + std::to_string(max);
        return false;
    }
    out = *value;
    return true;
}

bool ReadSecondsOption(const ParsedOptions &options, std::string_view name, double max,
                       std::optional<double> &out, std::string &error)
{
    const std::string *text = options.value(name);
    if (!text)
        return true;
    auto value = ParseSeconds(*text, max);
    if (!value) {
        error = "--" + std::string(name) + ": '" + *text +
                "' is not a number of seconds above 0 and at most " +
                std::to_string(static_cast<long long>(max));
        return false;
    }
    out = value;
    return true;
}

bool ReadDataBytesOption(const ParsedOptions &options, std::string_view name,
                         std::size_t maxBytes, std::vector<std::uint8_t> &out,
                         std::string &error)
{
    const std::string *text = options.value(name);
    if (!text)
        return true;
    auto value = ParseDataBytes(*text, maxBytes);
    if (!value) {
        error = "--" + std::string(name) + ": '" + *text +
                "' is not a list of at most " + std::to_string(maxBytes) +
                " blank-separated hexadecimal bytes (\"11 22 33\")";
        return false;
    }
    out = std::move(*value);
    return true;
}

}  // namespace velmora::cli
