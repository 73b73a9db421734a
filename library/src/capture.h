// The capture half of the worker loop: frame assembly from the card's field buffer, the
// evaluation of an assembled frame, the card restart after a card error and the monitor
// commands.
#pragma once

// Own
#include "exports.h"
#include "workerstate.h"

// Standard library
#include <cstdint>

namespace brondel {

inline constexpr int kAssembled = 0;
inline constexpr int kAssemblyFailed = -1;    // a field of kind 6 or 7, or cut off
inline constexpr int kAssemblyOverflow = -2;  // the field buffer overflowed
inline constexpr int kAssemblyOutOfStep = -3; // the first field was out of step, dropped

// Field status bits.
inline constexpr std::uint16_t kFieldKindMask = 0x0007;
inline constexpr std::uint16_t kFieldParity = 0x0008;
inline constexpr std::uint16_t kFieldAck = 0x0010;
inline constexpr std::uint16_t kFieldTiming = 0x0020;
inline constexpr std::uint16_t kFieldExtEvent = 0x0040;
inline constexpr std::uint16_t kFieldError = 0x0080;

// Reads fields until one frame is complete in `record`; one of the results above. `held`
// carries a start field from one assembly to the next; it is dropped whenever the card's
// field buffer is emptied (card stop).
int AssembleFrame(FrameRecord &record, HeldField &held);

// The card restart after a card error.
void RecoverCard(Worker &worker);

// Step 6 of a pass: while monitoring and a field waits, assembles one frame and deals with
// it. False when the worker is to end with notification 3.
bool CapturePass(Worker &worker);
// Evaluates the assembled frame in the message buffer against the event actions and sends
// it when it passes. False when it passed and the channel refused it, so that it is lost.
bool EvaluateFrame(Worker &worker);

// Command handlers 1, 2 and 3.
bool HandleMonitorStart(Worker &worker);
bool HandleMonitorStop(Worker &worker);
bool HandleReInit(Worker &worker);

}  // namespace brondel
