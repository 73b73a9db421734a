// The trace memory: the captured FrameRecords in capture order (index 0 the oldest), one
// copy per item and no text, with the list's single selection. The records sit in blocks of
// fixed size: appending allocates at most one block and never moves records, dropping the
// oldest frees at most one, so both take constant time, also while the trace grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "brondel.h"

namespace velmora {

class TraceRecords {
public:
    int count() const { return static_cast<int>(count_); }

    // Index of the new item, or -1 when no memory is left (the list is then unchanged).
    int appendRecord(const FrameRecord &record);
    // Deletes item 0, then appends: n items stay n, the result is n - 1 (or -1).
    int replaceOldestRecord(const FrameRecord &record);
    // Copies item `index` into `out`; false (and `out` untouched) outside the list.
    bool getRecord(int index, FrameRecord &out) const;
    // The item at `index`, valid until the list changes; null outside the list.
    const FrameRecord *recordAt(int index) const;
    // A number that stays with the item at `index` for as long as it is stored and is never
    // given to another item, so a view can keep what it built from a record (which never
    // changes once stored).
    std::uint64_t serialAt(int index) const { return firstSerial_ + static_cast<std::uint64_t>(index); }
    // Deletes item 0. The selection moves with its item, or is cleared with it.
    bool removeOldest();
    void clear();
    // Replaces every record by those of `other` (a trace read aside), which is left empty;
    // the serials go on beyond every one given so far, as after clear().
    void takeAll(TraceRecords &other);

    int selection() const { return selection_; }
    // An index outside the list clears the selection.
    void setSelection(int index);

private:
    static constexpr std::size_t kBlock = 1024;  // records per block
    FrameRecord &at(std::size_t index) const
    {
        const std::size_t pos = head_ + index;
        return blocks_[pos / kBlock][pos % kBlock];
    }

    // Fixed blocks: growing never copies, dropping the oldest frees at most one block.
    std::deque<std::unique_ptr<FrameRecord[]>> blocks_;
    std::unique_ptr<FrameRecord[]> spare_;  // the last freed block, reused by the next append
    std::size_t head_ = 0;  // position of item 0 in the first block
    std::size_t count_ = 0;
    std::uint64_t firstSerial_ = 0;  // serial of item 0
    int selection_ = -1;
};

}  // namespace velmora
