// The frame on the bus that a captured record stands for, with its errors, so that the frame
// builder and the bit encoder put it back on a line as the card saw it: the marks become the
// errors that made them ('p' a wrong parity bit, 'a' a missing acknowledge, 't' a timing
// error), a data byte marked 'p' or 'a' is followed by its resend (which the capture keeps
// once, with the mark of the failed attempt), and bytes the record lacks for its length are
// zeros the frame never reaches.
#pragma once

// Standard library
#include <cstdint>
#include <vector>

// Card library
#include "brondel.h"

// Waveform module
#include "wave/framebuilder.h"

namespace velmora::cli {

struct RecordFrame {
    wave::FrameContent content;  // its data point into `data`
    std::vector<std::uint8_t> data;
    wave::ErrorPlan errors;
};

// Fills `out` (its storage kept from frame to frame) from `record`.
void FrameOfRecord(const FrameRecord &record, RecordFrame &out);

}  // namespace velmora::cli
