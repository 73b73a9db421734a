// Number formatting for the file writers, as printf's "%0<n>X", "%0<n>u" and "%d" would give
// it, written straight into a buffer.
#pragma once

#include <cstdint>

namespace velmora::textformat {

// Hexadecimal, upper case, at least `minDigits` digits.
inline char *PutHex(char *out, std::uint32_t value, int minDigits)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// Decimal, at least `minDigits` digits.
inline char *PutDecimal(char *out, std::uint32_t value, int minDigits)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// Signed decimal as "%d".
inline char *PutSigned(char *out, std::int32_t value)
{
    if (value < 0) {
        *out++ = '-';
        return PutDecimal(out, 0u - std::uint32_t(value), 1);
    }
    return PutDecimal(out, std::uint32_t(value), 1);
}

}  // namespace velmora::textformat
