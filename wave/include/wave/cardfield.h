// A field as the analyser card records it: its value, its status word (kind and error bits)
// and its 16-bit time. The simulated bus and the bit decoder make these; the card's field
// buffer holds them.
#pragma once

#include <cstdint>

namespace wave {

// The status word's bits.
namespace field {
constexpr std::uint16_t Start = 0, Master = 1, Slave = 2, Control = 3, Length = 4, Data = 5;
constexpr std::uint16_t KindMask = 0x07;
constexpr std::uint16_t Parity = 0x08;
constexpr std::uint16_t Ack = 0x10;
constexpr std::uint16_t Timing = 0x20;  // on a data field: the frame ended here
constexpr std::uint16_t ExtEvent = 0x40;
constexpr std::uint16_t Error = 0x80;  // set together with any of parity, ack or timing
constexpr std::uint16_t Faults = Parity | Ack | Timing;
}  // namespace field

// Times: the start field carries the low 16 bits of the card's microsecond timer at the
// frame's start bit, the master field its high 16 bits, every other field the low 16 bits of
// the timer at the end of that field.
struct CardField {
    std::uint16_t value = 0;
    std::uint16_t status = 0;
    std::uint16_t time = 0;

    std::uint16_t kind() const { return status & field::KindMask; }
    friend bool operator==(const CardField &, const CardField &) = default;
};

// A field with the moment (card timer, microseconds) at which the card records it: the end of
// the field on the bus.
struct TimedField {
    std::uint64_t atUs = 0;
    CardField field;
    friend bool operator==(const TimedField &, const TimedField &) = default;
};

}  // namespace wave
