#include "wave/bitencoder.h"

// Standard library
#include <bit>
#include <cmath>

namespace wave {

namespace {

std::uint64_t Ns(double us) { return static_cast<std::uint64_t>(std::llround(us * 1000.0)); }

// The even parity bit of a field's value.
bool ParityBit(std::uint32_t value) { return (std::popcount(value) & 1) != 0; }

// A mistimed 1 is driven for this share of its synchronisation period only; a mistimed 0 is
// driven into this share of the released part that follows it. Both lie outside the
// decoder's windows and keep the bit's edges on their grid.
constexpr double kShortOneShare = 0.3;
constexpr double kLongZeroShare = 0.75;

}  // namespace

struct BitEncoder::Drawing {
    std::vector<Edge> &out;
    double bitStartUs;  // the next bit begins here
    std::uint32_t driven;
    std::uint32_t released;
};

BitEncoder::BitEncoder(unsigned mode, Polarity polarity)
    : timing_(kModeTiming[mode < kModeCount ? mode : 1]),
      idle_(polarity == Polarity::IdleHigh ? 1u : 0u)
{
}

void BitEncoder::drawBit(Drawing &d, bool one, bool mistimed) const
{
    const ModeTiming &t = timing_;
    double drive = one ? t.oneDriveUs() : t.zeroDriveUs();
    if (mistimed)
        drive = one ? kShortOneShare * t.syncUs
                    : t.zeroDriveUs() + kLongZeroShare * (t.preparationUs + t.stopUs);
    const double from = d.bitStartUs + t.preparationUs;
    d.out.push_back(Edge{Ns(from), d.driven});
    d.out.push_back(Edge{Ns(from + drive), d.released});
    d.bitStartUs += t.bitUs;
}

void BitEncoder::drawBits(Drawing &d, std::uint32_t value, unsigned bits, bool mistimed) const
{
    // Most significant bit first; a timing error shows in the field's first bit.
    for (unsigned i = bits; i-- > 0;)
        drawBit(d, (value >> i) & 1, mistimed && i == bits - 1);
}

void BitEncoder::drawFrame(std::uint64_t startUs, const TimedField *fields, std::size_t count,
                           std::vector<Edge> &out) const
{
    if (count == 0 || fields[0].field.kind() != field::Start)
        return;
    const ModeTiming &t = timing_;
    Drawing d{out, static_cast<double>(startUs) + t.startBitUs(), idle_ ^ 1u, idle_};
    const double start = static_cast<double>(startUs);
    out.push_back(Edge{Ns(start), d.driven});
    out.push_back(Edge{Ns(start + t.startDriveUs()), d.released});
    const CardField &startField = fields[0].field;
    const bool individual = (startField.value & 1) != 0;
    drawBit(d, individual, (startField.status & field::Timing) != 0);

    bool headerRefused = false;
    for (std::size_t i = 1; i < count; ++i) {
        const CardField &f = fields[i].field;
        const bool mistimed = (f.status & field::Timing) != 0;
        const bool wrongParity = (f.status & field::Parity) != 0;
        // A broadcast needs no acknowledge: nobody drives the bit. A unit refuses a field whose
        // parity was wrong.
        bool refused = !individual || (f.status & (field::Parity | field::Ack)) != 0;
        unsigned valueBits = 8;
        switch (f.kind()) {
        case field::Master:
            drawBits(d, f.value & 0xFFF, 12, mistimed);
            drawBit(d, ParityBit(f.value & 0xFFF) != wrongParity, false);
            continue;
        case field::Slave:
            valueBits = 12;
            headerRefused = individual && refused;
            break;
        case field::Control:
            valueBits = 4;
            refused = refused || headerRefused;
            break;
        case field::Length:
            break;
        case field::Data:
            // The end field is no byte: it comes one bit after the last one, when the line has
            // fallen idle.
            if (fields[i].atUs - fields[i - 1].atUs < t.byteUs)
                return;
            break;
        default:
            return;
        }
        const std::uint32_t value = f.value & ((1u << valueBits) - 1);
        drawBits(d, value, valueBits, mistimed);
        drawBit(d, ParityBit(value) != wrongParity, false);
        drawBit(d, refused, false);
    }
}

}  // namespace wave
