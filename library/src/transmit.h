// Frame transmission: the card as a master on the bus, the chip event poll while frames are
// sent or the macro engine drives the card, and the reading of frames addressed to the card.
#pragma once

// Own
#include "exports.h"

// Standard library
#include <cstdint>

namespace brondel {

struct Worker;

// The card's own master address, library-wide: 0x111 until BQ_SetMadr changes it. Used
// whenever the chip is set up outside a Frame Start.
std::uint16_t OwnMasterAddress();
void SetOwnMasterAddress(std::uint16_t address);

// Sends `frame` on the bus; false when the chip stayed busy (the transmission cannot start).
bool TransmitFrame(const FrameRecord &frame);
// 1 when a frame for this unit is waiting; sets rbfFull or stopped on those chip events.
int PollChipEvent(int &rbfFull, int &stopped);
// 0 = read into `frame`; -1 = the chip's event is not a received frame.
int ReadReceivedFrame(FrameRecord &frame);

// Step 3 of a pass (while in macro mode or sending). False: end with notification 3.
bool ChipEventPass(Worker &worker);
// Step 7 of a pass (while sending). False: end with notification 3.
bool RepeatStep(Worker &worker);
// While sending: the card's milliseconds from `nowMs` until RepeatStep sends again.
std::uint32_t UntilRepetitionMs(const Worker &worker, std::uint32_t nowMs);

// Command handlers 8, 9, 10 and 13.
bool HandleFrameStart(Worker &worker);
bool HandleFrameStop(Worker &worker);
bool HandleSend(Worker &worker);
bool HandleSetMasterAddress(Worker &worker);

}  // namespace brondel
