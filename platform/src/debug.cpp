#include "platform/debug.h"

// System
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool DebugEnabled()
{
    // Read on every call so that a test (or a debugger session) can switch it at run time.
    const char *value = std::getenv("VELMORA_DEBUG");
    return value != nullptr && value[0] != '\0';
}

void DebugOutput(const char *format, ...)
{
    if (!DebugEnabled() || format == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One write per text, so texts from different threads do not interleave mid-line.
    const std::size_t length = std::strlen(text);
    const bool endsLine = length > 0 && text[length - 1] == '\n';
    std::fprintf(stderr, endsLine ? "%s" : "%s\n", text);
}

}  // namespace platform
