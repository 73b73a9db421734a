// How long a captured frame held the bus, from the field timing of the card's mode: the
// header up to the field where the frame ended, and each data byte, a resent one twice.
#pragma once

// Card library
#include "brondel.h"

namespace velmora {

// The bus figures of one mode, in microseconds.
struct ModeFieldTiming {
    double bitUs = 0;     // one bit
    double headerUs = 0;  // start bit to the end of the length field
    double byteUs = 0;    // one data byte with its parity and acknowledge bits
};

// The figures of card mode 0, 1 or 2; any other mode gives mode 1's, the card's default.
ModeFieldTiming FieldTimingOfMode(int mode);

// Microseconds `record` held the bus. A frame whose header carries an error mark and no
// data ended with the first marked field; a data byte of an individual frame marked with a
// parity or acknowledge error went out twice (the capture holds it once).
double FrameBusTimeUs(const FrameRecord &record, const ModeFieldTiming &timing);

}  // namespace velmora
