#include "macrooutput.h"

#include <cctype>

namespace velmora::cli {

namespace {

constexpr const char *kKeyNames[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",
                                     "8",  "9",  "F1", "F2", "F3", "F4", "F5", "F6",
                                     "F7", "F8", "F9", "UP", "DOWN", "LEFT", "RIGHT"};

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const char *ErrorLabel(std::int32_t kind)
{
    switch (kind) {
    case 6: return "macro error";
    case 7: return "card error";
    case 8: return "macro failed";
    default: return "error";
    }
}

}  // namespace

const char *OutputWindowName(std::int32_t kind)
{
    switch (kind) {
    case 1: return "Teiki Window";
    case 2: return "Key Window";
    case 6:
    case 7:
    case 8: return "Error Window";
    case 9: return "Message Window";
    default: return nullptr;
    }
}

MacroOutputPrinter::MacroOutputPrinter(std::FILE *out, std::FILE *err, bool withTimes)
    : out_(out), err_(err), withTimes_(withTimes)
{
}

void MacroOutputPrinter::print(std::int32_t kind, std::uint32_t ms, std::string_view text)
{
    const int length = static_cast<int>(text.size());
    char time[24] = "";
    if (withTimes_)
        std::snprintf(time, sizeof time, "%u.%03u ", ms / 1000, ms % 1000);
    if (kind == 6 || kind == 7 || kind == 8) {
        if (kind != 7)
            macroFailed_ = true;
        std::fprintf(err_, "%s%s: %.*s\n", time, ErrorLabel(kind), length, text.data());
        std::fflush(err_);
        return;
    }
    if (kind != 1 && kind != 2 && kind != 9)
        return;
    stdoutKinds_ |= 1u << kind;
    const bool several = (stdoutKinds_ & (stdoutKinds_ - 1)) != 0;
    if (several)
        std::fprintf(out_, "%s%s: %.*s\n", time, OutputWindowName(kind), length, text.data());
    else
        std::fprintf(out_, "%s%.*s\n", time, length, text.data());
}

std::optional<std::vector<std::int32_t>> ParseVirtualKeys(std::string_view text,
                                                          std::string &error)
{
    std::vector<std::int32_t> keys;
    std::size_t at = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view name = text.substr(at, end - at);
        std::int32_t number = -1;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kKeyNames)); ++i) {
            if (SameName(name, kKeyNames[i]))
                number = i;
        }
        if (number < 0) {
            error = "unknown key '" + std::string(name) +
                    "' (keys: 0 to 9, F1 to F9, UP, DOWN, LEFT, RIGHT)";
            return std::nullopt;
        }
        keys.push_back(number);
        at = end;
    }
    return keys;
}

}  // namespace velmora::cli
