#include "debugoutput.h"

// Standard library
#include <atomic>

namespace velmora {

namespace {

// Any thread may write a line; the program installs the sink once at start-up.
std::atomic<DebugSink> installedSink{nullptr};

}  // namespace

void SetDebugSink(DebugSink sink)
{
    installedSink.store(sink, std::memory_order_release);
}

void DebugLine(const char *text)
{
    if (const DebugSink sink = installedSink.load(std::memory_order_acquire))
        sink(text);
}

}  // namespace velmora
