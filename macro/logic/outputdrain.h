// Takes the engine's output in batches and sorts it to the four output windows: kind 9 to
// the message window, 6, 7 and 8 to the error window (merged in the order of their time
// since Execute), 1 to the "Teiki" window and 2 to the key window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "macroenginefunctions.h"
#include "outputwindows.h"

namespace velmora {

// One taken output: bytes 0..3 the line number of its kind, 4..7 the milliseconds since
// Execute (both little-endian), the NUL-terminated text from byte 8.
struct OutputLine {
    std::int32_t kind = 0;
    std::uint32_t number = 0;
    std::uint32_t milliseconds = 0;
    std::string text;
};

OutputLine DecodeOutput(std::int32_t kind, const std::uint8_t (&buffer)[OSTRIK_OUTPUT_BUFFER_SIZE]);

// The window a kind's lines go to; false for a kind that has none (the end, 10).
bool OutputWindowOf(std::int32_t kind, OutputWindowKind &window);

struct OutputBatch {
    std::array<std::vector<std::string>, kOutputWindowCount> lines;  // by OutputWindowKind
    bool more = false;  // some kind gave its limit: there may be more waiting
    bool empty() const;
};

// Takes at most `limit` lines of each kind from `engine`.
OutputBatch TakeOutput(const MacroEngineFunctions &functions, OstrikEngine *engine, int limit);

}  // namespace velmora
