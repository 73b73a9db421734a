// The trace memory: the captured FrameRecords in capture order (index 0 the oldest), one
// copy per item and no text, with the list's single selection. A ring that grows by
// doubling, so appending and dropping the oldest record are constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Deletes item 0. The selection moves with its item, or is cleared with it.
    bool removeOldest();
    void clear();

    int selection() const { return selection_; }
    // An index outside the list clears the selection.
    void setSelection(int index);

private:
    std::size_t slot(std::size_t index) const { return (head_ + index) & (ring_.size() - 1); }
    bool grow();

    std::vector<FrameRecord> ring_;  // size is 0 or a power of two
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    int selection_ = -1;
};

}  // namespace velmora
