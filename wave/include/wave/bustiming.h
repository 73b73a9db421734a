// The bus's timing in modes 0, 1 and 2: one table for the simulated bus (which places the
// card's fields at these times), the bit encoder (which draws the bits) and the bit decoder
// (which measures them), so that a simulated frame and its waveform take the same time.
//
// Public figures it comes from:
// - The IEBus controller datasheets (the NEC uPD6708 protocol LSI and the IEBus controller
//   chapter of the Renesas H8S/2258 and H8S/2552 manuals, at 12 MHz): header (start bit to the
//   end of the length field) about 7330, 2090 and 1590 us; a data byte with its parity and
//   acknowledge about 1590, 410 and 300 us; at most 16, 32 and 128 bytes a frame; oscillator
//   within 1.5 % in modes 0 and 1 and 0.5 % in mode 2. A bit is a preparation period (line
//   released, logic 1), a synchronisation period (driven, logic 0), a data period (driven for
//   a 0, released for a 1; about as long as the synchronisation) and a stop period (released).
//   Bit 0 dominates; data go out most significant bit first; parity is even; acknowledge 0 is
//   ACK.
// - Public notes on the bus as one car maker's audio network uses it (a bit close to 40 us): a 1
//   is about 20 us driven and 19 us released, a 0 about 32 us driven and 7 us released; a start
//   bit about 165 us driven and 30 us released; the idle line is released.
//
// Where the simulation departs, and why:
// - The bit is the byte time over its ten bits: 159, 41 and 30 us. Header and byte times are
//   the simulated bus's of old (its tests and the back-to-back frame rates of about 95, 344 and
//   457 frames a second rest on them): 7300, 2100 and 1600 us, within 30 us of the datasheets'.
// - The start bit is what the header leaves after the 44 bits of the broadcast bit and the
//   header fields: 304, 296 and 280 us, so the header keeps its time; that is longer than the
//   165 + 30 us measured on a mode 1 bus. It is driven but for a stop period at its end.
// - The periods within a bit follow the measured mode 1 bit (3 + 20 + 12 + 6 us), scaled to
//   the other modes' bits and rounded to whole microseconds.
// - Tolerances are far wider than the oscillators': a logic analyser behind a bus receiver
//   sees slow edges and jitter of a few microseconds. A drive of a 1 may be 60 % to the middle
//   between a 1 and a 0, a drive of a 0 from there to half the released part of a 0 beyond it;
//   a bit (drive edge to drive edge) 75 % to 130 % of its time; a start bit's drive half to
//   one and a half times its length, and at least longer than any 0.
#pragma once

#include <cstdint>

namespace wave {

constexpr unsigned kModeCount = 3;

// Field bits after the start and broadcast bits: master 12 + parity, slave 12 + parity +
// acknowledge, control 4 + parity + acknowledge, length 8 + parity + acknowledge; a data byte
// is 8 + parity + acknowledge.
constexpr unsigned kMasterBits = 13, kSlaveBits = 14, kControlBits = 6, kLengthBits = 10;
constexpr unsigned kHeaderBits = kMasterBits + kSlaveBits + kControlBits + kLengthBits;
constexpr unsigned kDataBits = 10;

// A range of lengths (microseconds) that a measured period must lie in.
struct Window {
    double minUs = 0;
    double maxUs = 0;
    constexpr bool contains(double us) const { return us >= minUs && us <= maxUs; }
};

struct ModeTiming {
    double bitUs;     // one bit
    double headerUs;  // start bit to the end of the length field
    double byteUs;    // one data byte with parity and acknowledge
    unsigned maxBytes;  // data bytes (resends counted) in one frame

    // The periods of one bit: released, driven, driven for a 0 only, released.
    double preparationUs, syncUs, dataUs, stopUs;

    // Start and broadcast bits together: the header less its field bits.
    constexpr double startPartUs() const { return headerUs - kHeaderBits * bitUs; }
    constexpr double startBitUs() const { return startPartUs() - bitUs; }
    // The start bit is driven but for a stop period at its end.
    constexpr double startDriveUs() const { return startBitUs() - stopUs; }
    constexpr double oneDriveUs() const { return syncUs; }
    constexpr double zeroDriveUs() const { return syncUs + dataUs; }

    // What the decoder accepts (see the tolerances above).
    constexpr double oneZeroBoundaryUs() const { return syncUs + dataUs / 2; }
    constexpr Window oneDrive() const { return {0.6 * syncUs, oneZeroBoundaryUs()}; }
    constexpr Window zeroDrive() const
    {
        return {oneZeroBoundaryUs(), zeroDriveUs() + (preparationUs + stopUs) / 2};
    }
    constexpr Window bitPeriod() const { return {0.75 * bitUs, 1.3 * bitUs}; }
    constexpr Window startDrive() const
    {
        const double half = 0.5 * startDriveUs();
        const double aboveZero = zeroDrive().maxUs + stopUs;
        return {half > aboveZero ? half : aboveZero, 1.5 * startDriveUs()};
    }
};

// Modes 0, 1 and 2.
constexpr ModeTiming kModeTiming[kModeCount] = {
    {159.0, 7300.0, 1590.0, 16, 12.0, 78.0, 46.0, 23.0},
    {41.0, 2100.0, 410.0, 32, 3.0, 20.0, 12.0, 6.0},
    {30.0, 1600.0, 300.0, 128, 2.0, 15.0, 9.0, 4.0},
};

constexpr bool PeriodsFillTheBit(const ModeTiming &t)
{
    return t.preparationUs + t.syncUs + t.dataUs + t.stopUs == t.bitUs;
}
static_assert(PeriodsFillTheBit(kModeTiming[0]) && PeriodsFillTheBit(kModeTiming[1]) &&
              PeriodsFillTheBit(kModeTiming[2]));
static_assert(kModeTiming[0].byteUs == kDataBits * kModeTiming[0].bitUs &&
              kModeTiming[1].byteUs == kDataBits * kModeTiming[1].bitUs &&
              kModeTiming[2].byteUs == kDataBits * kModeTiming[2].bitUs);

}  // namespace wave
