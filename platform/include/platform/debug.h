// Debug output: standard error, only when VELMORA_DEBUG is set.
#pragma once

namespace platform {

bool DebugEnabled();
void DebugOutput(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
