#include "lenientnumber.h"

// Standard library
#include <limits>

namespace velmora {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

struct Magnitude {
    std::uint64_t value = 0;  // saturates just above 2^32
    bool negative = false;
};

Magnitude ReadMagnitude(std::string_view text, int base)
{
    Magnitude m;
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        m.negative = text[i] == '-';
        ++i;
    }
    const bool hexPrefix = i + 2 < text.size() && text[i] == '0' &&
                           (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16;
    if (base == 0)
        base = hexPrefix ? 16 : (i < text.size() && text[i] == '0') ? 8 : 10;
    if (base == 16 && hexPrefix)
        i += 2;
    constexpr std::uint64_t kCeiling = std::uint64_t(1) << 33;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i]);
        if (d >= base)
            break;
        if (m.value < kCeiling)
            m.value = m.value * std::uint64_t(base) + std::uint64_t(d);
    }
    return m;
}

}  // namespace

std::uint32_t ReadUnsignedNumber(std::string_view text, int base)
{
    const Magnitude m = ReadMagnitude(text, base);
    if (m.value > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const auto value = static_cast<std::uint32_t>(m.value);
    return m.negative ? 0u - value : value;
}

std::int32_t ReadSignedNumber(std::string_view text, int base)
{
    const Magnitude m = ReadMagnitude(text, base);
    if (m.negative) {
        if (m.value > 0x80000000ull)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(0 - static_cast<std::int64_t>(m.value));
    }
    if (m.value > 0x7FFFFFFFull)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(m.value);
}

}  // namespace velmora
