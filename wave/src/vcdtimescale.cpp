#include "vcdtimescale.h"

namespace wave {

bool VcdTimescale::parse(std::string_view text)
{
    std::size_t i = 0;
    std::uint64_t count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (count > 1'000'000)
            return false;
        count = count * 10 + std::uint64_t(text[i] - '0');
        ++i;
    }
    if (i == 0 || count == 0)
        return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::string_view unit = text.substr(i);
    std::uint64_t unitFs = 0;
    if (unit == "s")
        unitFs = 1'000'000'000'000'000;
    else if (unit == "ms")
        unitFs = 1'000'000'000'000;
    else if (unit == "us")
        unitFs = 1'000'000'000;
    else if (unit == "ns")
        unitFs = 1'000'000;
    else if (unit == "ps")
        unitFs = 1'000;
    else if (unit == "fs")
        unitFs = 1;
    else
        return false;
    std::uint64_t fs;
    if (__builtin_mul_overflow(count, unitFs, &fs))
        return false;
    femtoseconds_ = fs;
    multiplier_ = fs % kFsPerNs == 0 ? fs / kFsPerNs : 0;
    divisor_ = multiplier_ == 0 && kFsPerNs % fs == 0 ? kFsPerNs / fs : 0;
    return true;
}

}  // namespace wave
