// The most recent frames on the bus, oldest first, as a ring that keeps at most its depth and
// reuses the storage of the frames it overwrites.
#pragma once

#include <cstddef>
#include <vector>

#include "cardsim/simcard.h"

namespace cardsim {

class BusLog {
public:
    static constexpr std::size_t Depth = 4096;

    void add(const BusFrame &frame)
    {
        if (frames_.size() < Depth) {
            frames_.push_back(frame);
            return;
        }
        // Full: the oldest entry is overwritten; copying into it reuses its data's storage.
        frames_[oldest_] = frame;
        oldest_ = (oldest_ + 1) % Depth;
    }

    std::vector<BusFrame> frames() const
    {
        std::vector<BusFrame> out;
        out.reserve(frames_.size());
        const auto oldest = frames_.begin() + static_cast<std::ptrdiff_t>(oldest_);
        out.insert(out.end(), oldest, frames_.end());
        out.insert(out.end(), frames_.begin(), oldest);
        return out;
    }

    void clear()
    {
        frames_.clear();
        oldest_ = 0;
    }

private:
    std::vector<BusFrame> frames_;
    std::size_t oldest_ = 0;  // once full, the entry written next
};

}  // namespace cardsim
