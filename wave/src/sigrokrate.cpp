#include "sigrokrate.h"

namespace wave {

std::uint64_t ParseSigrokRate(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // A decimal number with at most one point, as exact integer digits and a count of the
    // digits after the point.
    unsigned __int128 digits = 0;
    int fraction = -1;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (digits > (unsigned __int128)(~std::uint64_t(0)) * 1000)
                return 0;
            digits = digits * 10 + unsigned(c - '0');
            any = true;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (!any || fraction > 9)
        return 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string_view unit = text.substr(i);
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t' || unit.back() == '\r'))
        unit.remove_suffix(1);
    std::uint64_t scale = 1;
    if (!unit.empty() && unit != "Hz") {
        switch (unit[0]) {
        case 'k':
        case 'K':
            scale = 1'000;
            break;
        case 'M':
            scale = 1'000'000;
            break;
        case 'G':
            scale = 1'000'000'000;
            break;
        case 'T':
            scale = 1'000'000'000'000;
            break;
        default:
            return 0;
        }
        const std::string_view rest = unit.substr(1);
        if (!rest.empty() && rest != "Hz" && rest != "hz")
            return 0;
    }
    unsigned __int128 hz = digits * scale;
    for (int k = 0; k < (fraction < 0 ? 0 : fraction); ++k)
        hz /= 10;
    if (hz > ~std::uint64_t(0))
        return 0;
    return std::uint64_t(hz);
}

}  // namespace wave
