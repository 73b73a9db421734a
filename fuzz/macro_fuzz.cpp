// The macro loader on any text: compiled in the engine's sandbox, never run.
#include <cstdint>
#include <string_view>

#include "macroloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ostrik::LoadError error;
    ostrik::CheckMacroText(std::string_view(reinterpret_cast<const char *>(data), size), "@fuzz.bqm", error);
    return 0;
}
