// The bit decoder on any waveform: the first byte chooses the mode, the polarity and the line's
// first level, the second the glitch time; then each two bytes are one level change, 15 bits
// of time since the last in steps of 50 ns (up to 1.6 ms: every period of every mode and far
// beyond) and the new level. The fields that come out must be fields the card can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wave/bitdecoder.h"

namespace {

constexpr std::uint64_t kStepNs = 50;

void Check(const std::vector<wave::TimedField> &fields)
{
    for (const wave::TimedField &f : fields) {
        const std::uint16_t kind = f.field.kind();
        const std::uint16_t limit = kind == wave::field::Start   ? 1
                                    : kind == wave::field::Master || kind == wave::field::Slave
                                        ? 0xFFF
                                    : kind == wave::field::Control ? 0xF
                                                                   : 0xFF;
        if (kind > wave::field::Data || f.field.value > limit)
            std::abort();
        // Every error bit comes with the error bit.
        if ((f.field.status & (wave::field::Parity | wave::field::Ack)) &&
            !(f.field.status & wave::field::Error))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    wave::DecoderOptions options;
    options.mode = data[0] % 4 == 3 ? wave::kAutoMode : data[0] % 4;
    options.polarity = static_cast<wave::Polarity>((data[0] >> 2) % 3);
    options.glitchUs = (data[1] & 7) * 0.5;
    wave::BitDecoder decoder(options);
    decoder.begin(data[0] >> 7);
    std::vector<wave::Edge> edges;
    std::uint64_t timeNs = 0;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        const unsigned word = data[i] | (unsigned(data[i + 1]) << 8);
        timeNs += (word & 0x7FFF) * kStepNs;
        edges.push_back(wave::Edge{timeNs, word >> 15});
    }
    std::vector<wave::TimedField> out;
    // In uneven blocks, with the time moving on between them, as a live stream comes.
    for (std::size_t i = 0; i < edges.size();) {
        const std::size_t n = std::min<std::size_t>(1 + (edges[i].timeNs / kStepNs) % 13, edges.size() - i);
        decoder.feed(edges.data() + i, n, out);
        i += n;
        decoder.advanceTo(edges[i - 1].timeNs + (data[1] >> 3) * 1000, out);
    }
    decoder.finish(timeNs + 1'000'000, out);
    Check(out);
    return 0;
}
