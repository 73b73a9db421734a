// Reads a waveform on a thread of its own and decodes it: the card's fields at their times and
// the changes of the external trigger inputs (the waveform's further channels), in the order
// they happen, through a bounded queue, so that a file of any length is read in constant
// memory and a live stream as it comes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cardsim/simcard.h"
#include "wave/bitdecoder.h"
#include "wave/cardfield.h"
#include "wave/edges.h"

namespace cardsim {

struct WaveEvent {
    std::uint64_t atUs = 0;
    // A field of the card (input 0), or external trigger input `input` (1..8) at `level`.
    wave::CardField field;
    unsigned input = 0;
    bool level = false;
    // The field that closes a frame one bit after its last byte.
    bool endField = false;
    // The frame's start bit, on its start field.
    std::uint64_t frameStartUs = 0;
};

class WaveReader {
public:
    // `inputs`: how many of the source's channels after the bus line are trigger inputs.
    WaveReader(std::unique_ptr<wave::EdgeSource> source, const wave::DecoderOptions &decoder,
               unsigned inputs);
    // Stops the reader. A reader waiting on a stream that sends nothing is left to end with
    // the stream (or the program); it holds nothing of this object.
    ~WaveReader();
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    void start();
    // Called from the reader's thread, without any lock held, when events come to an empty
    // queue; never once the reader is told to stop.
    void setNewEventsCall(std::function<void()> call);
    // The next event: with `wait`, waits until one is there or the waveform has ended; nullptr
    // when there is none (yet). Valid until pop().
    const WaveEvent *front(bool wait);
    void pop();
    // The waveform has ended and every event was taken.
    bool finished();
    WaveReport report() const;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::deque<WaveEvent> taken_;  // events taken from the queue in one go, not yet popped
    std::thread thread_;
};

}  // namespace cardsim
