#include "macrotexts.h"

#include <cstring>

namespace velmora {

std::string PaddedText(std::string_view text, std::size_t width)
{
    std::string padded(text);
    if (padded.size() < width)
        padded.append(width - padded.size(), ' ');
    return padded;
}

std::string ClearedStatus()
{
    return std::string(kStatusWidth, ' ');
}

std::string LoadOkStatus()
{
    return PaddedText("LOAD OK!!", kStatusWidth);
}

std::string EndOfMacroStatus()
{
    return PaddedText("End of Executing Macro!", kStatusWidth);
}

std::string EndWithErrorStatus()
{
    return PaddedText("End of Executing Macro with Error!", kStatusWidth);
}

std::string NotStoppedStatus()
{
    return PaddedText("Macro could not be stopped!", kStatusWidth);
}

std::string LoadErrorStatus(std::int32_t number, const char *text, std::size_t capacity)
{
    return "LOAD ERR [" + std::to_string(number) + "] : " + std::string(text, strnlen(text, capacity));
}

std::string ResetCaption()
{
    return PaddedText("Macro", kCaptionWidth);
}

std::string LoadedCaption(const std::string &path)
{
    return "Macro:" + path + "      ";
}

}  // namespace velmora
