// The card's field buffer: a bounded queue of the fields the card recorded from the bus, with
// the overflow latch that stays set until the card is stopped and run again.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cardsim/simcard.h"
#include "wave/cardfield.h"

namespace cardsim {

using Field = wave::CardField;

// Not thread-safe, except shownFront(): the oldest field is also published as one atomic word
// each time it changes, so that the value and status registers, which only show it, can be
// read without the card's lock.
class FieldBuffer {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    bool overflow() const { return overflow_; }
    // Stores a field; when full (or already overflowed) the field is dropped and the latch set.
    void push(const Field &f)
    {
        if (overflow_ || count_ == FieldBufferDepth) {
            overflow_ = true;
            return;
        }
        fields_[(head_ + count_) & (FieldBufferDepth - 1)] = f;
        if (count_ == 0)
            publish(f);
        ++count_;
    }
    // Overflows as a burst of fields arriving at a full buffer does: the free places fill with
    // `filler` and the latch is set. The buffer then shows fields waiting, as a real card's
    // does when it overflows, so a reader that polls for fields sees the overflow.
    void overflowWith(const Field &filler)
    {
        while (count_ < FieldBufferDepth)
            push(filler);
        overflow_ = true;
    }
    // The oldest field; a zero field when empty.
    const Field &front() const { return count_ ? fields_[head_] : empty_; }
    // The same, safe to call from any thread at any time.
    Field shownFront() const
    {
        const std::uint64_t w = shown_.load(std::memory_order_acquire);
        return Field{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(w >> 16),
                     static_cast<std::uint16_t>(w >> 32)};
    }
    void pop()
    {
        if (count_) {
            head_ = (head_ + 1) & (FieldBufferDepth - 1);
            --count_;
            publish(front());
        }
    }
    void reset()
    {
        head_ = 0;
        count_ = 0;
        overflow_ = false;
        publish(empty_);
    }

private:
    static_assert((FieldBufferDepth & (FieldBufferDepth - 1)) == 0, "depth is a power of two");
    void publish(const Field &f)
    {
        shown_.store(std::uint64_t{f.value} | std::uint64_t{f.status} << 16 |
                         std::uint64_t{f.time} << 32,
                     std::memory_order_release);
    }

    std::array<Field, FieldBufferDepth> fields_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool overflow_ = false;
    Field empty_{};
    std::atomic<std::uint64_t> shown_{0};
};

}  // namespace cardsim
