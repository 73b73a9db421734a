// Reading the numbers a user types on the command line. Unlike the dialogs, which read
// leniently, the command line refuses anything that is not exactly a number in range, so a
// typing error never reaches the card as some other value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optionparser.h"

namespace velmora::cli {

// Hexadecimal digits with an optional "0x" prefix or "h" suffix ("260", "0x260", "260h").
std::optional<std::uint32_t> ParseHex(std::string_view text, std::uint32_t max);
// Decimal digits only, from min to max.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t min,
                                          std::uint64_t max);
// A positive decimal number of seconds with an optional fraction ("10", "0.5"), at most max.
std::optional<double> ParseSeconds(std::string_view text, double max);
// Blank-separated bytes of one or two hexadecimal digits ("11 22 3"), at most maxBytes.
std::optional<std::vector<std::uint8_t>> ParseDataBytes(std::string_view text,
                                                        std::size_t maxBytes);

// Each reads the option `name` if it was given and leaves `out` unchanged if not. A value
// that does not parse gives false and a message naming the option and what it accepts.
bool ReadHexOption(const ParsedOptions &options, std::string_view name, std::uint32_t max,
                   std::uint32_t &out, std::string &error);
bool ReadDecimalOption(const ParsedOptions &options, std::string_view name,
                       std::uint64_t min, std::uint64_t max, std::uint64_t &out,
                       std::string &error);
bool ReadSecondsOption(const ParsedOptions &options, std::string_view name, double max,
                       std::optional<double> &out, std::string &error);
bool ReadDataBytesOption(const ParsedOptions &options, std::string_view name,
                         std::size_t maxBytes, std::vector<std::uint8_t> &out,
                         std::string &error);

}  // namespace velmora::cli
