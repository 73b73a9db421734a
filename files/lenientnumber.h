// Lenient number reading of typed text and of the program's files: leading white space and
// a sign are skipped, reading stops at the first character that is not a digit of the base,
// text without digits gives 0. Values are 32 bits wide, as the program has always read them.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// Base 0 is the automatic base: "0x"/"0X" starts hexadecimal, a leading 0 octal, anything
// else decimal. Base 16 accepts an optional "0x" prefix. A minus sign negates modulo 2^32;
// a value too large for 32 bits gives 0xFFFFFFFF (whatever the sign).
std::uint32_t ReadUnsignedNumber(std::string_view text, int base);

// The same with a signed 32-bit result; too large values give INT32_MAX or INT32_MIN.
std::int32_t ReadSignedNumber(std::string_view text, int base);

}  // namespace velmora
