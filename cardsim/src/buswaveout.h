// The simulated bus's own waveform, written beside a capture: every frame the bus builds is
// drawn as its bits (BitEncoder) into a waveform file (EdgeSink) on the card's microsecond
// timer, so that a logic analyser's tools open it and the logic card reads it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wave/bitencoder.h"
#include "wave/cardfield.h"
#include "wave/edges.h"

namespace cardsim {

class BusWaveOut {
public:
    // Nullptr with `error` when the file cannot be made.
    static std::unique_ptr<BusWaveOut> Create(const std::string &path, unsigned mode,
                                              std::string &error);

    void frame(std::uint64_t startUs, const std::vector<wave::TimedField> &fields);
    // Ends the waveform at `endUs` and gives the file its name; false with `error` when
    // writing failed on the way or now.
    bool finish(std::uint64_t endUs, std::string &error);

private:
    BusWaveOut(std::unique_ptr<wave::EdgeSink> sink, unsigned mode);

    std::unique_ptr<wave::EdgeSink> sink_;
    wave::BitEncoder encoder_;
    std::vector<wave::Edge> edges_;
    bool finished_ = false;
};

}  // namespace cardsim
