// How long a captured frame held the bus, from the field timing of the card's mode: the
// header up to the field where the frame ended, and each data byte, a resent one twice.
#pragma once

// Card library
#include "brondel.h"

// Waveform module: the bus timing of each mode
#include "wave/bustiming.h"

namespace velmora {

// The figures of card mode 0, 1 or 2; any other mode gives mode 1's, the card's default.
const wave::ModeTiming &FieldTimingOfMode(int mode);

// Microseconds `record` held the bus. A frame whose header carries an error mark and no
// data ended with the first marked field; a data byte of an individual frame marked with a
// parity or acknowledge error went out twice (the capture holds it once).
double FrameBusTimeUs(const FrameRecord &record, const wave::ModeTiming &timing);

}  // namespace velmora
