// The card's field buffer: a bounded queue of the fields the card recorded from the bus, with
// the overflow latch that stays set until the card is stopped and run again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cardsim/simcard.h"

namespace cardsim {

struct Field {
    std::uint16_t value = 0;
    std::uint16_t status = 0;
    std::uint16_t time = 0;
};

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
        ++count_;
    }
    void setOverflow() { overflow_ = true; }
    // The oldest field; a zero field when empty.
    const Field &front() const { return count_ ? fields_[head_] : empty_; }
    void pop()
    {
        if (count_) {
            head_ = (head_ + 1) & (FieldBufferDepth - 1);
            --count_;
        }
    }
    void reset()
    {
        head_ = 0;
        count_ = 0;
        overflow_ = false;
    }

private:
    static_assert((FieldBufferDepth & (FieldBufferDepth - 1)) == 0, "depth is a power of two");
    std::array<Field, FieldBufferDepth> fields_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool overflow_ = false;
    Field empty_{};
};

}  // namespace cardsim
