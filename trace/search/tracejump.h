// The Jump command: to the first record, the last record, or the first record carrying a
// sequence number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tracerecordsource.h"

namespace velmora {

inline constexpr const char *kInvalidNumberMessage = "Invalid number!!";

enum class JumpTarget { Top = 0, Last = 1, Number = 2 };

// The jump dialog opens with Number checked and this text.
inline constexpr const char *kJumpInitialNumberText = "0";

// The target the jump dialog's radios give when it closes: Top, else Last, else Number.
JumpTarget JumpTargetFromChecks(bool topChecked, bool lastChecked);

// The number text of the jump dialog (its first 99 characters), read with automatic base:
// 010 is 8, 0x10 is 16, 12abc is 12; too large values give 0xFFFFFFFF.
std::uint32_t ReadJumpNumber(std::string_view text);

struct JumpOutcome {
    bool changeSelection = false;  // set the selection to selectIndex (-1 clears it)
    int selectIndex = -1;
    std::string message;           // empty, or the message to show
    std::string detail;            // what to say under it: the numbers the trace holds
};

// Jump's outcome. A number no record carries gives "Invalid number!!" with the range of
// sequence numbers the trace holds ("The trace holds the sequence numbers 1 to 300.").
JumpOutcome JumpInTrace(const TraceRecordSource &trace, JumpTarget target, std::uint32_t number);

}  // namespace velmora
